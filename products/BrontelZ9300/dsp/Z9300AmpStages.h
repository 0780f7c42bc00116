/*
 * Loads the sample rate, rail limits, cutoffs and component values into one amp channel's parts;
 * the channel's prepare calls these helpers, not its per-sample code.
 */
#pragma once

#include "SK_DiodeClipper.h"
#include "SK_OnePoleFilter.h"
#include "SK_OpAmpStage.h"
#include "SK_ToneStack.h"

#include <cstring>

// Set-up shared by both amp channels: 15 V op-amp stages, the output-clipper
// diode and the tone-stack rows.
namespace z9300amp
{
constexpr double supplyVolts = 15.0;

inline void setUpStage (SK_OpAmpStage& stage, double fs)
{
    stage.setSampleRate (fs);
    stage.supply = supplyVolts;
    stage.positiveRail = supplyVolts * (double) 0.85f;
    stage.negativeRail = supplyVolts * (double) -0.83f;
    stage.outputFilter.setCutoff (19000.0f);
}

inline void setUpFilter (SK_OnePoleFilter& f, double fs, float hz)
{
    f.sampleRate = fs;
    f.setCutoff (hz);
}

inline void setUpClipper (SK_DiodeClipper& clipper, double fs)
{
    // Below 44.1 kHz the cutoff follows the rate, 13760 Hz at 32 kHz, which keeps the tangent's
    // argument at 0.43 pi, short of its pole at half pi.
    const double c = fs < 44100.0 ? 0.43 * fs : 19000.0;
    const double g = std::tan (c * 3.141592653589793 / fs);
    clipper.alpha = g / (g + 1.0);
    clipper.setDiode (9.3e-11, (double) 3.6947f, (double) 0.0271f, 1700.0);
    clipper.state = 0.0;
    clipper.buildTable();
}

inline void setUpToneStack (SK_ToneStack& stack, double fs, const char* rowName)
{
    for (const auto& row : toneStackComponentTable)
    {
        // The name must match exactly; with no matching row the stack keeps what it had, sample
        // rate included.
        if (std::strcmp (row.name, rowName) == 0)
        {
            stack.setSampleRate (fs);
            stack.setComponents (row);
            stack.updateComponentTerms();
            return;
        }
    }
}
}
