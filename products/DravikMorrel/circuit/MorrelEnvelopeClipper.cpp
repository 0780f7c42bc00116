/*
 * Derives the envelope's per-sample decay factors from the rate and restarts it at zero; gain and
 * amount stay.
 */
#include "MorrelEnvelopeClipper.h"
#include "MorrelCircuit.h"

void MorrelEnvelopeClipper::prepare (double fs) noexcept
{
    sampleRate = fs;
    lastRectified = 0.0f;
    envelope = 0.0f;
    // At 48 kHz this is exp(-1/48), about 0.979.
    attack = (float) std::exp (-1.0 / (0.001 * fs));
    release = (float) std::exp (-1.0 / (0.15 * fs));
    morrel::prepareOnePole (highpass, fs, 15.0f);
}
