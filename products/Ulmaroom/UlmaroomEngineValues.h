#pragma once

// What the per-block update hands to the selected engine: normalised control
// values and the plain values some engines take.
struct UlmaroomEngineValues
{
    float diffuse = 0.0f, time = 0.5f, mod = 0.0f, tone = 1.0f, param1 = 0.5f, param2 = 0.5f;

    float decayMs = 0.0f;
    float toneHz = 5000.0f;
    float preDelayMs = 0.01f;
    float pitchA = 0.0f, pitchB = 0.0f;
    float shiftHz = 0.0f;
    float param2Plain = 20.0f;
    float param1Plain = 0.0f;
};
