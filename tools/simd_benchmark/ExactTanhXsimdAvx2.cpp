#include "ExactTanhXsimd.h"

// Compiled with -mavx2 -mfma: xsimd's AVX2 batches exist only there.
namespace sk_bench
{
void xsimdTanhAvx2 (const float* in, float* out, int n) { xsimdTanhRun<xsimd::fma3<xsimd::avx2>> (in, out, n); }
}
