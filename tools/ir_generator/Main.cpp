// sk_ir_generator: writes synthetic guitar-cabinet impulse responses.
//
//   sk_ir_generator <output folder> [--rate 48000] [--length-ms 200]
//                   [--bits 24] [--voicing "<name>"] [--format wav|snkir|both]
//   sk_ir_generator <output folder> --image-set morrel
//
// Without --voicing every factory voicing is written. --image-set writes a
// product's built-in images (MorrelCab1.wav .. MorrelCab7.wav), each with the
// layout and frame count its table row gives; the other options do not apply.

#include "SK_CabinetIrGenerator.h"

#include <iostream>

namespace
{
// Returns 2 so that callers can write "return usage()"; failures while writing, or an unknown
// voicing name, give 1 instead.
int usage()
{
    std::cerr << "usage: sk_ir_generator <output folder> [--rate Hz] [--length-ms ms] [--bits 16|24|32]"
                 " [--voicing name] [--format wav|snkir|both]\n"
                 "       sk_ir_generator <output folder> --image-set morrel\n";
    return 2;
}
}

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // An option in first place means that the folder was left out.
    if (args.isEmpty() || args[0].startsWith ("-"))
        return usage();

    // A relative path is resolved against the working directory; an absolute one is taken as it
    // is.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    double rate = 48000.0;
    double lengthMs = 200.0;
    int bits = 24;
    juce::String onlyVoicing, format = "both", imageSet;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Options come in pairs, so a name in last place has no value and is refused.
        if (i + 1 >= args.size())
            return usage();

        const auto value = args[++i];
        // Text that is not a number reads as 0, which the range checks below turn away. When an
        // option is repeated, the last value wins.
        if (a == "--rate")            rate = value.getDoubleValue();
        else if (a == "--length-ms")  lengthMs = value.getDoubleValue();
        else if (a == "--bits")       bits = value.getIntValue();
        else if (a == "--voicing")    onlyVoicing = value;
        else if (a == "--format")     format = value.toLowerCase();
        else if (a == "--image-set")  imageSet = value.toLowerCase();
        else                          return usage();
    }

    // Handled before the range checks, so a bad rate or bit depth does not stop an image set.
    if (imageSet.isNotEmpty())
    {
        if (imageSet != "morrel")
            return usage();

        if (! folder.createDirectory())
        {
            std::cerr << "cannot create " << folder.getFullPathName() << "\n";
            return 1;
        }

        // File numbers follow the row order of the table, so moving a row renames its image.
        int index = 1;

        for (const auto& image : morrelCabinetImages)
        {
            const auto data = SK_CabinetIrGenerator::synthesiseImage (image);
            const auto file = folder.getChildFile ("MorrelCab" + juce::String (index++) + ".wav");

            if (data.getSize() == 0 || ! file.replaceWithData (data.getData(), data.getSize()))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                return 1;
            }
        }

        return 0;
    }

    // The ranges are written as negated conditions so that a NaN, which fails any comparison, is
    // refused too.
    if (! (rate >= 8000.0 && rate <= 384000.0) || ! (lengthMs > 0.0 && lengthMs <= 10000.0)
        || (bits != 16 && bits != 24 && bits != 32) || ! (format == "wav" || format == "snkir" || format == "both"))
        return usage();

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // The defaults give 200 * 0.001 * 48000 = 9600 samples. The upper limits give 3840000, well
    // within an int.
    const int length = (int) std::lround (lengthMs * 0.001 * rate);
    int written = 0;

    for (const auto& v : cabinetFactoryVoicings)
    {
        // The name must match exactly, including case.
        if (onlyVoicing.isNotEmpty() && onlyVoicing != v.name)
            continue;

        const auto impulse = SK_CabinetIrGenerator::synthesise (v, rate, length);
        const auto stem = SK_CabinetIrGenerator::fileStem (v);

        // "both" passes this test and the next one, while "wav" and "snkir" each pass one. A
        // failed write ends the run but leaves earlier files in place.
        if (format != "snkir" && ! SK_CabinetIrGenerator::writeWav (folder.getChildFile (stem + ".wav"), impulse, rate, bits))
            return 1;

        if (format != "wav" && ! SK_CabinetIrGenerator::writeSnkIr (folder.getChildFile (stem + ".snkIR"), impulse, rate, bits))
            return 1;

        std::cout << stem << "\n";
        ++written;
    }

    // Reached with zero only when a requested name matched no row, since a failed write has
    // already returned.
    if (written == 0)
    {
        std::cerr << "no voicing named \"" << onlyVoicing << "\"\n";
        return 1;
    }

    return 0;
}
