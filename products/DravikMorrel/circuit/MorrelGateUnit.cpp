#include "MorrelGateUnit.h"
#include "MorrelCircuit.h"

#include <algorithm>
#include <cmath>

void MorrelGateUnit::prepare (double fs)
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    morrel::prepareOpAmp (boostAmp, fs, 18.0);
    morrel::prepareOnePole (keyHighpass, fs, 312.0f);

    // The kit's set-up gives rate, 3 ms hold, threshold 10^-4.5, the side-chain
    // low-pass at the cap and 10 ms / 100 ms times; this gate bypasses the
    // side-chain filter and adapts its times to the key's crest factor.
    gate.prepare (fs);
    gate.crestCoefficient = (float) std::exp (-1.0 / (0.2 * fs));
    gate.band = 2;
    gate.adaptiveAttackMs = 40.0f;
    gate.adaptiveReleaseMs = 40.0f;
    gate.adaptive = true;
}
