// The identity the library's tests run as: Brontel Z9300's, so file names,
// codes, tags and versions match the shipped product.
#include "SK_ProductInfo.h"

namespace
{
    const SK_ProductInfo testProduct { "Brontel Z9300", "Bz93", "1.3.0", "Z9300", "", "b0001.0000000", "b0001.0000000" };
    const SK_ProductInfo::Registration registration { testProduct };
}
