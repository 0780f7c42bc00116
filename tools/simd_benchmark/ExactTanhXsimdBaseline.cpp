/*
 * Instantiates the shared block loop for xsimd's four-float SSE2 batches.
 */
#include "ExactTanhXsimd.h"

namespace sk_bench
{
void xsimdTanhBaseline (const float* in, float* out, int n) { xsimdTanhRun<xsimd::sse2> (in, out, n); }
}
