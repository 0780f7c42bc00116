/*
 * Builds the curve that processSample interpolates: each half gets its own diode table, and
 * buildCurve samples the half that matches the sign of the input. prepare reloads the default
 * diodes without rebuilding the merged curve, so setDiodes has to come after it.
 */
#include "SK_AsymmetricClipper.h"
#include "MorrelCircuit.h"
#include "MorrelDiodes.h"

void SK_AsymmetricClipper::prepare (double fs)
{
    sampleRate = fs;

    // The halves' pre-filter uses single-precision pi and 0.43.
    const double fc = fs < 44100.0 ? (double) 0.43f * fs : 19000.0;
    // Below 44100 Hz fc / fs stays at 0.43, so g is about 4.47 and alpha about 0.82 at any such
    // rate.
    const double g = std::tan ((double) 3.1415927f * fc / fs);

    for (auto& c : clipper)
    {
        c.alpha = g / (g + 1.0);
        c.setDiode (morrel::clipperDiode.Is, morrel::clipperDiode.n, morrel::clipperDiode.Vt, morrel::clipperDiode.R);
        c.state = 0.0;
        c.buildTable();
    }

    morrel::prepareOnePole (dcFilter, fs, 5.0f);
}

void SK_AsymmetricClipper::setDiodes (const SK_DiodeModel& nonNegative, const SK_DiodeModel& negative)
{
    const SK_DiodeModel* diodes[2] = { &nonNegative, &negative };

    for (int h = 0; h < 2; ++h)
    {
        auto& c = clipper[h];
        c.setDiode (diodes[h]->Is, diodes[h]->n, diodes[h]->Vt, diodes[h]->R);
        c.state = 0.0;
        c.lowerRail = -5.0;
        c.upperRail = 5.0;
        c.buildTable();
    }

    lowerRail = -5.0;
    upperRail = 5.0;
    buildCurve();
}

void SK_AsymmetricClipper::buildCurve()
{
    curve.clear();
    curveScale = 0.0f;
    paddedCurve.assign (2, 0.0f);

    if (! (std::isfinite (lowerRail) && std::isfinite (upperRail) && upperRail > lowerRail))
        return;

    // Rails of -5 and 5 give (5 + 1 + 5) / 0.01 = 1100 points.
    const double points = (std::abs (lowerRail) + 1.0 + upperRail) / 0.01;
    if (! (points >= 2.0 && points <= 1.0e6))
        return;

    const int size = (int) points;
    curve.reserve ((size_t) size);

    const float lo = (float) lowerRail;
    const float hi = (float) upperRail;

    for (int i = 0; i < size; ++i)
    {
        const float v = lo + (hi - lo) * (float) i / (float) (size - 1);
        curve.push_back (clipper[std::signbit (v) ? 1 : 0].lookup (v));
    }

    // With 1100 points over 10 V this is 109.9 points per volt; an input of 0 lands at 549.5,
    // midway between the last negative and the first positive point.
    curveScale = (float) (size - 1) / (hi - lo);
    paddedCurve = curve;
    paddedCurve.resize (curve.size() + 2, 0.0f);
}
