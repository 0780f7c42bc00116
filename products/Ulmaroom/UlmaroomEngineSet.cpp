/*
 * Runs the stages of a stereo reverb in place on left and right buffers: a pre-delay, an input
 * diffuser, one reverb engine picked by number, a limiter, and a soft clip with DC blockers.
 * Setting a rate readies the shared stages and the engines together, while a restart readies the
 * stages and one engine and marks the others stale, to be cleared through restartIfStale before
 * they are used. Values go into an engine through prepareAlgorithm ahead of processAlgorithm, and
 * some decay times are read back from the engines. The pre-delay and the clip work in pieces of
 * 128 samples, with SIMD forms chosen at build time and, for AVX2, once at load.
 */
#include "UlmaroomEngineSet.h"
#include "simd/SK_InstructionSet.h"
#include "UlmaroomParameters.h"
#include "UlmaroomDecayTimes.h"
#include "UlmaroomDiffuserRun.h"
#include "SK_LineReadRun.h"
#include "SK_SimdClones.h"
#include "UlmaroomSoftClip.h"

#include <algorithm>

#include <cfloat>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
 // Says only that the eight-lane forms are built. They carry their own avx2 target attribute, so
 // the rest of the code keeps the build's base instruction set, and hasAvx2 decides at run time
 // whether they are called.
 #define ULMAROOM_EIGHT_LANES 1
 #include <immintrin.h>
#else
 // Here hasAvx2 does not exist, so each use of it has to sit inside the same #if.
 #define ULMAROOM_EIGHT_LANES 0
#endif

using namespace UlmaroomParameters;

#if ULMAROOM_EIGHT_LANES
namespace
{
// Decided when the library loads, so the audio thread never waits on a guard.
const bool hasAvx2 = sk_simd::activeInstructionSet() == sk_simd::InstructionSet::avx2;
}
#endif

// The stages go first because setStagesRate stores the rate that restartEngine hands to each
// engine. Clearing all engines in one call makes this the heavy way in; restart() puts most of
// that work off.
void UlmaroomEngineSet::setSampleRate (double engineRate)
{
    setStagesRate (engineRate);

    // A rate set-up starts from silence, whatever an engine's set-up keeps.
    for (int algorithm = 0; algorithm < numAlgorithms; ++algorithm)
        restartEngine (algorithm);
}

// Works at the rate already stored, so setSampleRate has to come first. Only the selected engine
// is cleared here; the others keep their old tails and a set bit in staleEngines until
// restartIfStale reaches them.
void UlmaroomEngineSet::restart (int selectedAlgorithm) noexcept
{
    setStagesRate (rate);
    // One bit per algorithm, all set: with three algorithms this would be 8 - 1 = 0b111.
    // restartEngine clears the selected one's bit again straight after.
    staleEngines = (1u << numAlgorithms) - 1u;
    restartIfStale (selectedAlgorithm);
}

// Has to run before a newly selected engine processes, or the sound it held before the last
// restart would be heard. Once the bit is clear it costs one test, so it can be called freely. It
// runs the engine's whole set-up when the bit is set.
void UlmaroomEngineSet::restartIfStale (int algorithm) noexcept
{
    // The range test comes first because shifting by a negative or too large number is undefined.
    if (juce::isPositiveAndBelow (algorithm, (int) numAlgorithms) && (staleEngines & (1u << algorithm)) != 0)
        restartEngine (algorithm);
}

void UlmaroomEngineSet::setStagesRate (double engineRate)
{
    rate = engineRate;

    for (auto& f : dcBlockers)
    {
        // setCutoff is given only the frequency, so the filter's rate has to be in place before
        // it.
        f.sampleRate = engineRate;
        f.setCutoff (5.0f);
        f.state = 0.0f;
    }

    // The mix smoother is stepped once per host sample.
    mixSmoother.setTime (0.01f, engineRate);
    // The mix starts from 0 and glides up to its value, so a restart does not jump straight into a
    // wet signal.
    mixSmoother.value = 0.0f;

    for (auto& line : preDelayLines)
    {
        line.sampleRate = engineRate;
        // Room for 1501 ms: 72048 slots at 48 kHz. The size is set before prepare(), and
        // processPreDelay later skips a line whose buffer does not have exactly this many slots.
        line.size = juce::jmax (1, (int) (engineRate * 1501.0 * 0.001));
        line.prepare();
        // One-pole glide of the delay time. At 48 kHz the exponent is -2 pi / 4800, giving a
        // coefficient near 0.9987, so each sample closes about 0.13 % of the gap to the target.
        line.smoothCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi / (0.1 * engineRate));
        line.smoothComplement = 1.0f - line.smoothCoefficient;
        // A starting target of 0.01 ms, 0.48 samples at 48 kHz, which holds until setPreDelayMs
        // gives another one.
        line.targetDelay = (float) (0.01 * engineRate / 1000.0);
    }

    inputDiffuser.setSampleRate (engineRate);
    inputDiffuser.clear();
    limiter.setSampleRate (engineRate);

    // Both fades restart from 0 as well, so what they scale comes in gradually after a restart.
    for (auto* fade : { &activeFade, &wetFade })
    {
        fade->setTime (0.03f, engineRate);
        fade->value = 0.0f;
    }
}

// One engine set up at the set's rate and cleared.
void UlmaroomEngineSet::restartEngine (int algorithm)
{
    // Four of the engines also get their fastFilters flag here, ahead of the rate and the reset.
    // An unknown number returns early, so it never reaches the shift below.
    switch (algorithm)
    {
        case room:    roomReverb.fastFilters = true; roomReverb.setSampleRate (rate); roomReverb.reset(); break;
        case hall:    hallReverb.fastFilters = true; hallReverb.setSampleRate (rate); hallReverb.reset(); break;
        case plate1:  plate1Reverb.fastFilters = true; plate1Reverb.setSampleRate (rate); plate1Reverb.reset(); break;
        case plate2:  plate2Reverb.fastFilters = true; plate2Reverb.setSampleRate (rate); plate2Reverb.reset(); break;
        case springy: springyReverb.setSampleRate (rate); springyReverb.reset(); break;
        case glass:   glassReverb.setSampleRate (rate); glassReverb.reset(); break;
        case flow:    flowReverb.setSampleRate (rate); flowReverb.reset(); break;
        case shimmer: shimmerReverb.setSampleRate (rate); shimmerReverb.reset(); break;
        case bode:    bodeReverb.setSampleRate (rate); bodeReverb.reset(); break;
        case formant: formantReverb.setSampleRate (rate); formantReverb.reset(); break;
        case roomB:   roomBReverb.setSampleRate (rate); roomBReverb.reset(); break;
        default:      return;
    }

    // Cleared only after the engine has been reset, and on each path that reset one, so
    // setSampleRate leaves no engine stale.
    staleEngines &= ~(1u << algorithm);
}

// Clears the engines and the input diffuser only. The pre-delay lines, DC blockers, fades and
// limiter keep their state, and so do the stale bits: an engine marked stale is still set up again
// when restartIfStale reaches it.
void UlmaroomEngineSet::resetEngines() noexcept
{
    roomReverb.reset();
    hallReverb.reset();
    inputDiffuser.clear();
    plate1Reverb.reset();
    plate2Reverb.reset();
    springyReverb.reset();
    glassReverb.reset();
    flowReverb.reset();
    shimmerReverb.reset();
    bodeReverb.reset();
    formantReverb.reset();
    roomBReverb.reset();
}

// Gives the same seed to the engines that take one, so a run can be repeated. plate1 is not among
// them and is unaffected by the seed.
void UlmaroomEngineSet::setRandomSeed (juce::int64 seed)
{
    roomReverb.setRandomSeed (seed);
    hallReverb.setRandomSeed (seed);
    plate2Reverb.setRandomSeed (seed);
    springyReverb.setRandomSeed (seed);
    glassReverb.setRandomSeed (seed);
    flowReverb.setRandomSeed (seed);
    shimmerReverb.setRandomSeed (seed);
    bodeReverb.setRandomSeed (seed);
    formantReverb.setRandomSeed (seed);
    roomBReverb.setRandomSeed (seed);
}

// Hands the current values to the one algorithm named; the other engines keep what they were last
// given, so a newly selected one needs this call before it processes. Which fields are read
// differs by engine: param1 may be a size, a chirp, a bloom or a vowel, while param1Plain goes to
// the mid gain.
void UlmaroomEngineSet::prepareAlgorithm (int algorithm, const UlmaroomEngineValues& v) noexcept
{
    switch (algorithm)
    {
        case room:
            roomReverb.setInputGain (0.25f);
            roomReverb.setSize (v.param1);
            roomReverb.setDecayTime (v.decayMs);
            roomReverb.setDamping (v.tone);
            roomReverb.setModulation (v.mod);
            roomReverb.setLowCut (v.param2Plain);
            break;
        case hall:
            // No decay is set for hall here: its time value is passed with each processAlgorithm
            // call instead, and springy works the same way.
            hallReverb.setInputGain (0.25f);
            hallReverb.setTone (v.toneHz);
            hallReverb.setMidGain (v.param1Plain);
            hallReverb.setModulation (v.mod);
            hallReverb.setLowCut (v.param2Plain);
            break;
        case plate1:
            plate1Reverb.setDecayGain (v.time);
            plate1Reverb.setTone (v.toneHz);
            plate1Reverb.setMidGain (v.param1Plain);
            plate1Reverb.setModulation (v.mod);
            plate1Reverb.setLowCut (v.param2Plain);
            break;
        case plate2:
            plate2Reverb.setDecay (v.time);
            plate2Reverb.setTone (v.toneHz);
            plate2Reverb.setMidGain (v.param1Plain);
            plate2Reverb.setModulation (v.mod);
            plate2Reverb.setLowCut (v.param2Plain);
            break;
        case springy:
            springyReverb.setChirp (v.param1);
            springyReverb.setTone (v.toneHz);
            springyReverb.setModulation (v.mod);
            springyReverb.setLowCut (v.param2Plain);
            break;
        case glass:
            glassReverb.setDecayTime (v.decayMs);
            glassReverb.setInputGain (0.25f);
            glassReverb.setTone (v.toneHz);
            glassReverb.setMidGain (v.param1Plain);
            glassReverb.setModulation (v.mod);
            glassReverb.setLowCut (v.param2Plain);
            break;
        case flow:
            flowReverb.setBloom (v.param1);
            flowReverb.setModulation (v.mod);
            flowReverb.setTime (v.time);
            flowReverb.setTone (v.toneHz);
            flowReverb.setLowCut (v.param2Plain);
            break;
        case shimmer:
            shimmerReverb.setDiffusion (v.diffuse);
            shimmerReverb.setTime (v.time);
            shimmerReverb.setModulation (v.mod);
            shimmerReverb.setTone (v.toneHz);
            shimmerReverb.setPitchA (v.pitchA);
            shimmerReverb.setPitchB (v.pitchB);
            break;
        case bode:
            bodeReverb.setDecayTime (v.decayMs);
            // Half the input gain that room, hall, glass and roomB are given.
            bodeReverb.setInputGain (0.125f);
            bodeReverb.setTone (v.toneHz);
            bodeReverb.setModulation (v.mod);
            bodeReverb.setShiftFrequency (v.shiftHz);
            bodeReverb.setBandMix (v.param2);
            bodeReverb.setShiftAmount (0.34f);
            break;
        case formant:
            formantReverb.setVowel (v.param1);
            formantReverb.setPeak (v.param2);
            formantReverb.setDiffusion (v.diffuse);
            formantReverb.setTime (v.time);
            formantReverb.setTone (v.toneHz);
            formantReverb.setModulation (v.mod);
            break;
        case roomB:
            roomBReverb.setInputGain (0.25f);
            roomBReverb.setSize (v.param1);
            roomBReverb.setDecayTime (v.decayMs);
            roomBReverb.setDamping (v.tone);
            roomBReverb.setModulation (v.mod);
            roomBReverb.setLowCut (v.param2Plain);
            break;
        default:
            break;
    }
}

// Runs one engine in place over both channels. Only hall and springy read t; the others use the
// decay they got in prepareAlgorithm. An unknown algorithm leaves the buffers as they are.
void UlmaroomEngineSet::processAlgorithm (int algorithm, float* left, float* right, float t, int count) noexcept
{
    switch (algorithm)
    {
        case room:    roomReverb.process (left, right, 1.0f, count); break;
        case hall:    hallReverb.process (left, right, t, 1.0f, count); break;
        case plate1:  plate1Reverb.processBlock (left, right, 1.0f, count); break;
        case plate2:  plate2Reverb.process (left, right, 1.0f, count); break;
        case springy: springyReverb.process (left, right, t, 1.0f, count); break;
        case glass:   glassReverb.process (left, right, 1.0f, count); break;
        case flow:    flowReverb.process (left, right, 1.0f, count); break;
        case shimmer: shimmerReverb.process (left, right, 1.0f, count); break;
        case bode:    bodeReverb.processBlock (left, right, 1.0f, count); break;
        case formant: formantReverb.process (left, right, 1.0f, count); break;
        case roomB:   roomBReverb.process (left, right, 1.0f, count); break;
        default:      break;
    }
}

// Reaches only the engine named, so when the algorithm changes, the engine left behind stays
// frozen or unfrozen as it was until it gets a call of its own.
void UlmaroomEngineSet::setFreeze (int algorithm, bool on) noexcept
{
    switch (algorithm)
    {
        case room:    roomReverb.setFreeze (on); break;
        case hall:    hallReverb.setFreeze (on); break;
        case plate1:  plate1Reverb.setFreeze (on); break;
        case plate2:  plate2Reverb.setFreeze (on); break;
        case springy: springyReverb.setFreeze (on); break;
        case glass:   glassReverb.setFreeze (on); break;
        case flow:    flowReverb.setFreeze (on); break;
        case shimmer: shimmerReverb.setFreeze (on); break;
        case bode:    bodeReverb.setFreeze (on); break;
        case formant: formantReverb.setFreeze (on); break;
        case roomB:   roomBReverb.setFreeze (on); break;
        default:      break;
    }
}

// The decay time comes from one of two places. Some engines report it themselves, so the answer
// follows the values they were last given by prepareAlgorithm. For the rest it is worked out from
// t, taken as a loop gain, and a loop length in ms. An unknown algorithm gives 0.
float UlmaroomEngineSet::getDecayTimeMs (int algorithm, float t) const noexcept
{
    switch (algorithm)
    {
        case room:    return roomReverb.getDecayTime();
        case glass:   return glassReverb.getDecayTime();
        case bode:    return bodeReverb.getDecayTime();
        case roomB:   return roomBReverb.getDecayTime();
        case hall:    return UlmaroomDecayTimes::timeForGain (UlmaroomDecayTimes::hallLoopMs, t);
        case plate1:  return plate1Reverb.decayTimeForGain();
        case plate2:  return UlmaroomDecayTimes::timeForGain (UlmaroomDecayTimes::plate2LoopMs, t);
        case springy: return UlmaroomDecayTimes::timeForGain (UlmaroomDecayTimes::springyLoopMs, t);
        // flow and formant turn t into a gain in the upper half of the range before the
        // conversion: t = 0 gives 0.5, t = 0.6 gives 0.8 and t = 1 gives 1.
        case flow:    return UlmaroomDecayTimes::timeForGain (UlmaroomDecayTimes::flowLoopMs, 0.5f + 0.5f * t);
        case shimmer: return shimmerReverb.decayTimeForGain();
        case formant: return UlmaroomDecayTimes::timeForGain (UlmaroomDecayTimes::hallLoopMs, 0.5f + 0.5f * t);
        default:      return 0.0f;
    }
}

// Sets only where the glide is heading; processPreDelay moves the delay there sample by sample, so
// a change does not jump. 20 ms at 48 kHz is a target of 960 samples. The range is not limited
// here: processPreDelay falls back to its per-sample loop for delays its block form cannot take.
void UlmaroomEngineSet::setPreDelayMs (float ms) noexcept
{
    const auto target = (float) (ms * rate * 0.001);

    for (auto& line : preDelayLines)
        if (line.targetDelay != target)
            line.targetDelay = target;
}

#if ULMAROOM_EIGHT_LANES
namespace
{
// SK_LineReadRun::read eight samples at a time, each lane with its
// operations and bits (AVX2 without FMA: nothing is fused).
__attribute__ ((target ("avx2"))) void readLineRunEightLanes (const float* data, int size, int w, const float* d, float* out, int n) noexcept
{
    // For each output the read position is w + i - d, folded into the buffer, and the result
    // blends the two slots below it. With size 1000, w = 5 and d = 7.25 the position is -2.25,
    // folded to 997.75, so the output is 0.25 * data[996] + 0.75 * data[997].
    const __m256i sizes = _mm256_set1_epi32 (size), sizeLess1 = _mm256_set1_epi32 (size - 1);
    const __m256i steps = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7), ones = _mm256_set1_epi32 (1);
    const __m256 fsizes = _mm256_set1_ps ((float) size), zero = _mm256_setzero_ps(), one = _mm256_set1_ps (1.0f);
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        __m256i wi = _mm256_add_epi32 (_mm256_set1_epi32 (w + i), steps);
        // Folds only above size, not at it: a write index equal to size is a valid resting value
        // and stands for slot 0. One subtraction is enough because the caller keeps w within size
        // and the run shorter than the buffer.
        wi = _mm256_sub_epi32 (wi, _mm256_and_si256 (_mm256_cmpgt_epi32 (wi, sizes), sizes));

        __m256 p = _mm256_sub_ps (_mm256_cvtepi32_ps (wi), _mm256_loadu_ps (d + i));
        p = _mm256_blendv_ps (p, _mm256_sub_ps (p, fsizes), _mm256_cmp_ps (p, fsizes, _CMP_GE_OQ));
        // Tests the position after the first fold, so the order of the two blends matters.
        p = _mm256_blendv_ps (p, _mm256_add_ps (p, fsizes), _mm256_cmp_ps (p, zero, _CMP_LT_OQ));

        const __m256i whole = _mm256_cvttps_epi32 (p);
        const __m256 f = _mm256_sub_ps (p, _mm256_cvtepi32_ps (whole));
        __m256i i0 = _mm256_sub_epi32 (whole, ones);
        i0 = _mm256_add_epi32 (i0, _mm256_and_si256 (_mm256_cmpgt_epi32 (_mm256_setzero_si256(), i0), sizes));
        // Catches a position that rounds up to size itself: -0.000001 + 1000 is 1000 in float,
        // which gives the slots 999 and 0. Without this fold the second read would lie past the
        // end.
        const __m256i i1 = _mm256_sub_epi32 (whole, _mm256_and_si256 (_mm256_cmpgt_epi32 (whole, sizeLess1), sizes));

        // mostly the eight reads walk on by one without a wrap: two plain loads
        const int first = _mm_cvtsi128_si32 (_mm256_castsi256_si128 (i0));
        // The plain loads give the same values as the gathers, so this choice affects speed only.
        // The second load touches first + 1 to first + 8, hence the test that first + 8 is below
        // size.
        const __m256i ramp = _mm256_add_epi32 (_mm256_set1_epi32 (first), steps);
        const __m256i same = _mm256_and_si256 (_mm256_cmpeq_epi32 (i0, ramp), _mm256_cmpeq_epi32 (i1, _mm256_add_epi32 (ramp, ones)));
        __m256 x0, x1;

        if (_mm256_movemask_epi8 (same) == -1 && first >= 0 && first + 8 < size)
        {
            x0 = _mm256_loadu_ps (data + first);
            x1 = _mm256_loadu_ps (data + first + 1);
        }
        else
        {
            x0 = _mm256_i32gather_ps (data, i0, 4);
            x1 = _mm256_i32gather_ps (data, i1, 4);
        }

        _mm256_storeu_ps (out + i, _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (one, f), x0), _mm256_mul_ps (f, x1)));
    }

    // Up to seven samples are left over, and the scalar form takes them from the same running
    // index w + i.
    if (i < n)
        SK_LineReadRun::read (data, size, w + i, d + i, out + i, n - i);
}
}
#endif

// Delays each channel in place by its gliding delay time. Each piece is done in two steps: work
// out the delay for each sample with its lowest and highest value, then use that range to choose
// between the block form and the per-sample loop.
void UlmaroomEngineSet::processPreDelay (float* left, float* right, int count) noexcept
{
    float* channels[2] = { left, right };
    constexpr int piece = 128;

    for (size_t c = 0; c < 2; ++c)
    {
        auto& line = preDelayLines[c];
        auto* x = channels[c];

        // A line that has not been prepared, or whose buffer does not match its size, is passed
        // over and its channel goes through undelayed. The index arithmetic below relies on this
        // match.
        if (line.size <= 0 || (size_t) line.size != line.buffer.size())
            continue;

        // the line's steps with its state in locals
        float* const data = line.buffer.data();
        const int size = line.size;
        const float coefficient = line.smoothCoefficient, complement = line.smoothComplement, target = line.targetDelay;
        float smoothed = line.smoothedDelay;
        int w = line.writeIndex;

        for (int start = 0; start < count; start += piece)
        {
            const int n = std::min (piece, count - start);
            float* const xs = x + start;
            float d[piece];

            // A glide that has arrived (its step gives back its value) holds.
            int i = 0;
            float lowest = FLT_MAX, highest = -FLT_MAX;

            for (; i < n; ++i)
            {
                // The target is fixed for the whole call, so once a step returns its own input
                // each later step would too, and the rest of the piece can be filled with that
                // value.
                const float next = coefficient * smoothed + complement * target;

                if (next == smoothed)
                    break;

                smoothed = next;
                d[i] = smoothed;
                lowest = std::min (lowest, smoothed);
                highest = std::max (highest, smoothed);
            }

            if (i < n)
            {
                // The held value has to join the range: when the glide had already arrived before
                // the piece, i is 0 and lowest and highest still hold their starting extremes.
                std::fill (d + i, d + n, smoothed);
                lowest = std::min (lowest, smoothed);
                highest = std::max (highest, smoothed);
            }

            // A line only stores its input: write the piece in (at most two
            // runs), then read it. A read at delay d takes the two slots
            // below w - d, all written before it in the sample-by-sample
            // order too, as long as w - d rounds below w (d above a few
            // steps of float at the buffer's size) and no read reaches back
            // to a slot the piece writes later.
            const float shortest = std::max (0.0001f, (float) size * 9.5367431640625e-7f);

            // At 48 kHz (size 72048) and a full piece of 128, the block form takes delays from
            // about 0.069 to 71918 samples. The upper bound keeps the two slots read clear of the
            // ones the piece has just overwritten, which in sample order would still hold the
            // oldest input.
            if (lowest >= shortest && highest <= (float) (size - n - 2) && w >= 0 && w <= size)
            {
                // A w equal to size means the next write goes to slot 0. With size 1000, w = 950
                // and n = 128, 50 samples go to 950..999, 78 go to 0..77, and w ends at 78. The
                // input has to be in the line before the read, because the read writes its output
                // over xs.
                const int at = w >= size ? 0 : w;
                const int before = std::min (n, size - at);
                std::copy (xs, xs + before, data + at);
                std::copy (xs + before, xs + n, data);
               #if ULMAROOM_EIGHT_LANES
                // The original w is passed, not the end of the piece: the read counts forward from
                // it, one slot per sample.
                if (hasAvx2)
                    readLineRunEightLanes (data, size, w, d, xs, n);
                else
               #endif
                    SK_LineReadRun::read (data, size, w, d, xs, n);
                // Without a wrap w may come out equal to size, as with 872 + 128 = 1000; the next
                // piece treats that as slot 0.
                w = before < n ? n - before : at + n;
            }
            else
            {
                // Sample order for delays that are too short or too long for the block form. The
                // input is saved first since xs[j] is overwritten, the read comes before the
                // write, and a delay of 0.0001 samples or less passes the input straight through.
                for (int j = 0; j < n; ++j)
                {
                    const auto in = xs[j];
                    const auto y = d[j] > 0.0001f ? SK_DelayLine::readFractionalAt (data, size, w, d[j]) : in;
                    w = SK_DelayLine::writeAt (data, size, w, in);
                    xs[j] = y;
                }
            }
        }

        // The glide and the write index lived in locals through the loop, so they have to be
        // stored or the next call would repeat from the old place.
        line.smoothedDelay = smoothed;
        line.writeIndex = w;
    }
}

// The diffuser is passed in on each call; inputDiffuserRun itself keeps only the stage delays and
// the rate they belong to.
void UlmaroomEngineSet::processDiffuser (float* left, float* right, float amount, int count) noexcept
{
    inputDiffuserRun.process (inputDiffuser, left, right, amount, count);
}

void UlmaroomEngineSet::processLimiter (float* left, float* right, int count) noexcept
{
    limiter.process (left, right, count);
}

void UlmaroomEngineSet::processClipAndDcBlockers (float* left, float* right, int count) noexcept
{
   #if ULMAROOM_EIGHT_LANES
    if (hasAvx2)
    {
        processClipAndDcBlockersEightLanes (left, right, count);
        return;
    }
   #endif

    processClipAndDcBlockersFourLanes (left, right, count);
}

#if defined(__SSE2__)
namespace
{
// A DC blocker's piece after its lanes: the samples past the last group of
// four per sample, then the check. A state that fell below the flush's range
// (a piece of +0 states aside) or left float's runs the piece again with the
// per-sample step, flush included.
[[gnu::always_inline]] inline void finishDcBlockerPiece (SK_OnePoleFilter& f, float saved, float s, __m128 lowest, __m128 bits, const float* clipped,
                                                         float* io, int whole, int n) noexcept
{
    // Clearing the sign bit gives the absolute value.
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 tiny = _mm_set1_ps (1.0e-30f), largest = _mm_set1_ps (FLT_MAX);
    bool redo = false;

    for (int i = whole; i < n; ++i)
    {
        const float x = clipped[i];
        const float u = f.g * x + s;
        const float y = u * f.G;
        s = u * (f.G + f.G) - s;
        // +0 is accepted as it stands, while -0, a magnitude below 1e-30 and NaN all ask for the
        // redo. The test is written as not-greater-or-equal so that NaN, which fails each
        // comparison, is caught.
        redo = redo || ((s != 0.0f || std::signbit (s)) && ! (std::abs (s) >= 1.0e-30f));
        io[i] = x - y;
    }

    // bits is the OR of a lane's states, so it is zero only if all of them were +0, and such a
    // lane is excused. States that went from 0.001 to 0 leave bits non-zero and lowest at 0, which
    // forces the redo.
    const __m128 fell = _mm_andnot_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_castps_si128 (bits), _mm_setzero_si128())),
                                       _mm_cmplt_ps (lowest, tiny));
    // Checking the last state is enough here: an infinity or NaN anywhere in the piece is carried
    // forward by the recursion. The not-less-or-equal comparison is true for NaN too.
    const __m128 unbounded = _mm_cmpnle_ps (_mm_and_ps (_mm_set1_ps (s), magnitude), largest);
    redo = redo || _mm_movemask_ps (_mm_or_ps (fell, unbounded)) != 0;

    if (redo)
    {
        // The redo starts from the state before the piece and reads clipped, because io already
        // holds the first attempt's output.
        f.state = saved;

        for (int i = 0; i < n; ++i)
            io[i] = f.processHighpass (clipped[i]);
    }
    else
    {
        f.state = s;
    }
}
}
#endif

#if ULMAROOM_EIGHT_LANES
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
ULMAROOM_AVX2_INLINE __m256 bothHalves (float l, float r) noexcept    { return _mm256_setr_ps (l, l, l, l, r, r, r, r); }
ULMAROOM_AVX2_INLINE __m256 joined (__m128 l, __m128 r) noexcept      { return _mm256_insertf128_ps (_mm256_castps128_ps256 (l), r, 1); }
// The byte shift works within each 128-bit half, so t0 t1 t2 t3 becomes 0 t0 t1 t2 for each
// channel and no left sample crosses into the right one's lanes.
ULMAROOM_AVX2_INLINE __m256 shiftOne (__m256 v) noexcept              { return _mm256_castsi256_ps (_mm256_slli_si256 (_mm256_castps_si256 (v), 4)); }
ULMAROOM_AVX2_INLINE __m256 shiftTwo (__m256 v) noexcept              { return _mm256_castsi256_ps (_mm256_slli_si256 (_mm256_castps_si256 (v), 8)); }
ULMAROOM_AVX2_INLINE __m128 halfOf (__m256 v, int c) noexcept         { return c == 0 ? _mm256_castps256_ps128 (v) : _mm256_extractf128_ps (v, 1); }
}

// The four-lane form with the two channels side by side in one AVX register
// (left in the low half): each half has the four-lane form's operations, so
// the bits are the same. AVX2 without FMA: nothing is fused.
__attribute__ ((target ("avx2"))) void UlmaroomEngineSet::processClipAndDcBlockersEightLanes (float* left, float* right, int count) noexcept
{
    const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const __m256 largest = _mm256_set1_ps (FLT_MAX);

    const auto& fl = dcBlockers[0];
    const auto& fr = dcBlockers[1];

    // The products are formed in the same order as in lanesOf, which keeps the two forms equal to
    // the bit.
    const float aL = (fl.G + fl.G) - 1.0f, aR = (fr.G + fr.G) - 1.0f;
    const float aL2 = aL * aL, aR2 = aR * aR, aL3 = aL2 * aL, aR3 = aR2 * aR;
    const __m256 g = bothHalves (fl.g, fr.g), G = bothHalves (fl.G, fr.G);
    const __m256 b = bothHalves ((fl.G + fl.G) * fl.g, (fr.G + fr.G) * fr.g);
    const __m256 a = bothHalves (aL, aR), a2 = bothHalves (aL2, aR2);
    // Carries the group's starting state forward: after its four samples that state has been
    // scaled by a, a^2, a^3 and a^4. The next row starts at 1 because it gives the states before
    // each sample.
    const __m256 powersFrom1 = _mm256_setr_ps (aL, aL2, aL3, aL2 * aL2, aR, aR2, aR3, aR2 * aR2);
    const __m256 powersFrom0 = _mm256_setr_ps (1.0f, aL, aL2, aL3, 1.0f, aR, aR2, aR3);

    float* const io[2] = { left, right };
    constexpr int piece = 128;
    alignas (32) float clipped[2][piece];

    for (int start = 0; start < count; start += piece)
    {
        const int n = std::min (piece, count - start);
        // Rounds down to a multiple of four: a last piece of 102 runs 100 samples in lanes and
        // leaves 2 for finishDcBlockerPiece.
        const int whole = n & ~3;
        float* const l = left + start;
        float* const r = right + start;

        const float saved[2] = { dcBlockers[0].state, dcBlockers[1].state };
        __m256 state = bothHalves (saved[0], saved[1]);
        __m256 lowest = largest, bits = _mm256_setzero_ps();

        for (int i = 0; i < whole; i += 4)
        {
            const __m256 v = joined (_mm_loadu_ps (l + i), _mm_loadu_ps (r + i));
            // The comparison is false for NaN and infinities, so the mask turns them into 0 before
            // the clip, as skFiniteOrZero does for single samples.
            const __m256 x = ulmaroomSoftClip8 (_mm256_and_ps (_mm256_cmp_ps (_mm256_and_ps (v, magnitude), largest, _CMP_LE_OQ), v));
            _mm_store_ps (clipped[0] + i, _mm256_castps256_ps128 (x));
            _mm_store_ps (clipped[1] + i, _mm256_extractf128_ps (x, 1));

            const __m256 t = _mm256_mul_ps (b, x);
            // Two steps build the four running sums. With a = 0.5 and t = 1, 0, 0, 0, the first
            // gives 1, 0.5, 0, 0 and the second, adding a^2 times that moved up by two, gives 1,
            // 0.5, 0.25, 0.125.
            const __m256 q = _mm256_add_ps (t, _mm256_mul_ps (a, shiftOne (t)));
            const __m256 p = _mm256_add_ps (q, _mm256_mul_ps (a2, shiftTwo (q)));
            // The output needs the state before each sample, which is the state after the previous
            // one, so the sums move up by one lane and the first lane takes the incoming state
            // alone.
            const __m256 before = _mm256_add_ps (_mm256_mul_ps (powersFrom0, state), shiftOne (p));
            const __m256 after = _mm256_add_ps (_mm256_mul_ps (powersFrom1, state), p);
            const __m256 y = _mm256_mul_ps (_mm256_add_ps (_mm256_mul_ps (g, x), before), G);
            const __m256 out = _mm256_sub_ps (x, y);
            _mm_storeu_ps (l + i, _mm256_castps256_ps128 (out));
            _mm_storeu_ps (r + i, _mm256_extractf128_ps (out, 1));
            lowest = _mm256_min_ps (lowest, _mm256_and_ps (after, magnitude));
            bits = _mm256_or_ps (bits, after);
            // Spreads the state after the fourth sample over its own half, ready for the next
            // group.
            state = _mm256_shuffle_ps (after, after, _MM_SHUFFLE (3, 3, 3, 3));
        }

        for (int c = 0; c < 2; ++c)
        {
            // Only the clip is done here; finishDcBlockerPiece runs the filter over these samples.
            // They have to be clipped before that call, since it writes its output into the same
            // places of io.
            for (int i = whole; i < n; ++i)
                clipped[c][i] = ulmaroomSoftClip (skFiniteOrZero (io[c][start + i]));

            auto& f = dcBlockers[(size_t) c];
            const __m128 lowestHalf = halfOf (lowest, c), bitsHalf = halfOf (bits, c);
            float s = _mm_cvtss_f32 (halfOf (state, c));
            finishDcBlockerPiece (f, saved[c], s, lowestHalf, bitsHalf, clipped[c], io[c] + start, whole, n);
        }
    }
}

#pragma GCC diagnostic pop
#endif

// Clips both channels and removes DC, in place. The order matters: the clip's bound on the input
// is what lets the filter run a piece without checking each state. Without SSE2 it clips sample by
// sample and leaves the filter to processDcBlockers.
SK_SIMD_CLONES_EXACT void UlmaroomEngineSet::processClipAndDcBlockersFourLanes (float* left, float* right, int count) noexcept
{
   #if defined(__SSE2__)
    // The blockers' recursion sets the pace here, so it runs four samples at
    // a time: with a = 2 G - 1 and b = 2 G g the state after sample k is
    // a^(k+1) s + sum a^(k-j) b x_j, the sums a prefix scan of the piece's
    // inputs (within float rounding of the per-sample step). The clipped
    // input stays within +-1 and the filter is stable, so a state only
    // leaves what the flush passes unchanged (1e-30 .. FLT_MAX, or +0) by
    // falling below 1e-30: a piece runs without the flush and is run again
    // with the per-sample step if a state did (a piece of +0 states alone
    // needs nothing).
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 largest = _mm_set1_ps (FLT_MAX);

    struct Lanes
    {
        __m128 g, G, b, a, a2, powersFrom1, powersFrom0;
    };

    auto lanesOf = [] (const SK_OnePoleFilter& f)
    {
        // From the per-sample step, u = g x + s and the new state is 2 G u - s; multiplied out,
        // that is (2 G - 1) s + 2 G g x, the a and b used here. With G = 0.9, a is 0.8.
        const float twoG = f.G + f.G, a = twoG - 1.0f, a2 = a * a, a3 = a2 * a;
        return Lanes { _mm_set1_ps (f.g), _mm_set1_ps (f.G), _mm_set1_ps (twoG * f.g), _mm_set1_ps (a), _mm_set1_ps (a2),
                       _mm_setr_ps (a, a2, a3, a2 * a2), _mm_setr_ps (1.0f, a, a2, a3) };
    };

    // The shift distance must be a compile-time constant for the intrinsic, so it travels in the
    // argument's type rather than its value.
    auto shifted = [] (__m128 v, auto lanes) { return _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (v), 4 * decltype (lanes)::value)); };
    using One = std::integral_constant<int, 1>;
    using Two = std::integral_constant<int, 2>;

    const Lanes lanes[2] = { lanesOf (dcBlockers[0]), lanesOf (dcBlockers[1]) };
    float* const io[2] = { left, right };

    constexpr int piece = 128;
    alignas (16) float clipped[2][piece];

    for (int start = 0; start < count; start += piece)
    {
        const int n = std::min (piece, count - start);
        const int whole = n & ~3;

        // The whole piece is clipped into its own buffer first. From here on io is only written,
        // and clipped stays intact in case the piece has to be run again.
        for (int c = 0; c < 2; ++c)
        {
            const float* x = io[c] + start;
            int i = 0;

            for (; i < whole; i += 4)
            {
                const __m128 v = _mm_loadu_ps (x + i);
                _mm_store_ps (clipped[c] + i, ulmaroomSoftClip4 (_mm_and_ps (_mm_cmple_ps (_mm_and_ps (v, magnitude), largest), v)));
            }

            for (; i < n; ++i)
                clipped[c][i] = ulmaroomSoftClip (skFiniteOrZero (x[i]));
        }

        const float saved[2] = { dcBlockers[0].state, dcBlockers[1].state };
        __m128 state[2] = { _mm_set1_ps (saved[0]), _mm_set1_ps (saved[1]) };
        __m128 lowest[2] = { largest, largest }, bits[2] = { _mm_setzero_ps(), _mm_setzero_ps() };

        // Each group needs the state of the one before it, but the two channels do not depend on
        // each other, so their work can overlap when taken in turn.
        for (int i = 0; i < whole; i += 4)
        {
            for (int c = 0; c < 2; ++c)
            {
                const auto& k = lanes[c];
                const __m128 x = _mm_load_ps (clipped[c] + i);
                const __m128 t = _mm_mul_ps (k.b, x);
                const __m128 q = _mm_add_ps (t, _mm_mul_ps (k.a, shifted (t, One {})));
                const __m128 p = _mm_add_ps (q, _mm_mul_ps (k.a2, shifted (q, Two {})));
                const __m128 before = _mm_add_ps (_mm_mul_ps (k.powersFrom0, state[c]), shifted (p, One {}));
                const __m128 after = _mm_add_ps (_mm_mul_ps (k.powersFrom1, state[c]), p);
                const __m128 y = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (k.g, x), before), k.G);
                _mm_storeu_ps (io[c] + start + i, _mm_sub_ps (x, y));
                lowest[c] = _mm_min_ps (lowest[c], _mm_and_ps (after, magnitude));
                bits[c] = _mm_or_ps (bits[c], after);
                state[c] = _mm_shuffle_ps (after, after, _MM_SHUFFLE (3, 3, 3, 3));
            }
        }

        for (int c = 0; c < 2; ++c)
        {
            auto& f = dcBlockers[(size_t) c];
            // All four lanes hold the same last state, so the lowest one will do. With fewer than
            // four samples in the piece it is still the saved state.
            float s = _mm_cvtss_f32 (state[c]);
            finishDcBlockerPiece (f, saved[c], s, lowest[c], bits[c], clipped[c], io[c] + start, whole, n);
        }
    }
   #else
    for (int j = 0; j < count; ++j)
    {
        left[j] = ulmaroomSoftClip (skFiniteOrZero (left[j]));
        right[j] = ulmaroomSoftClip (skFiniteOrZero (right[j]));
    }

    processDcBlockers (left, right, count);
   #endif
}

// The per-sample filter without the clip, one step for both channels at a time. The flush is
// applied to each state, so unlike the piece forms it makes no assumption about the input's range.
void UlmaroomEngineSet::processDcBlockers (float* left, float* right, int count) noexcept
{
    auto& l = dcBlockers[0];
    auto& r = dcBlockers[1];

   #if defined(__SSE2__)
    // both channels as two lanes, with the scalar step's operations
    const __m128 g = _mm_setr_ps (l.g, r.g, 0.0f, 0.0f);
    const __m128 G = _mm_setr_ps (l.G, r.G, 0.0f, 0.0f);
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 state = _mm_setr_ps (l.state, r.state, 0.0f, 0.0f);

    for (int i = 0; i < count; ++i)
    {
        const __m128 x = _mm_setr_ps (left[i], right[i], 0.0f, 0.0f);
        const __m128 y = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (g, x), state), G);
        // Twice y less the old state equals the scalar step's u * 2 G - s, as doubling is exact in
        // float short of overflow or underflow.
        const __m128 s = _mm_sub_ps (_mm_mul_ps (two, y), state);
        const __m128 a = _mm_and_ps (s, magnitude);
        // A state below 1e-30 in magnitude, infinite or NaN becomes +0. This keeps a fading tail
        // out of the slow denormal range, and one bad input sample cannot stay in the recursion.
        // The two unused lanes stay 0.
        state = _mm_and_ps (s, _mm_and_ps (_mm_cmpge_ps (a, _mm_set1_ps (1.0e-30f)), _mm_cmple_ps (a, _mm_set1_ps (FLT_MAX))));
        alignas (16) float out[4];
        _mm_store_ps (out, _mm_sub_ps (x, y));
        left[i] = out[0];
        right[i] = out[1];
    }

    // Both states go back to their filters so that the next block carries on without a step.
    alignas (16) float states[4];
    _mm_store_ps (states, state);
    l.state = states[0];
    r.state = states[1];
   #else
    for (int i = 0; i < count; ++i)
    {
        left[i] = l.processHighpass (left[i]);
        right[i] = r.processHighpass (right[i]);
    }
   #endif
}
