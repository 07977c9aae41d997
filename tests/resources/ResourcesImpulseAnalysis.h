#pragma once

// Measuring helpers for the factory cabinet responses: decoding the embedded WAV bytes and
// reading band levels off a zero-padded magnitude spectrum.
#include "BinaryData.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <string>
#include <vector>

namespace varn::resourcestest
{
constexpr double impulseRate = 48000.0;

struct DecodedImpulse
{
    std::vector<int> left, right;  // raw 24-bit codes
};

/** Reads the sample frames of a 44-byte-header 24-bit stereo file; empty on a wrong size. */
inline DecodedImpulse decodeImpulse(const char* data, int size)
{
    DecodedImpulse ir;
    if (data == nullptr || size < 44 || (size - 44) % 6 != 0)
        return ir;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data) + 44;
    for (int frame = 0; frame < (size - 44) / 6; ++frame)
        for (auto* channel : { &ir.left, &ir.right })
        {
            int code = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
            if ((code & 0x800000) != 0)
                code -= 0x1000000;
            channel->push_back(code);
            bytes += 3;
        }
    return ir;
}

inline DecodedImpulse decodeNamedImpulse(const std::string& resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(resourceName.c_str(), size);
    return decodeImpulse(data, size);
}

/** Power spectrum of one channel, 8192-point (the 1024 samples zero-padded, which interpolates
    the response finely enough to read narrow bands). */
class Spectrum
{
public:
    static constexpr int order = 13;
    static constexpr int length = 1 << order;

    explicit Spectrum(const std::vector<int>& samples)
    {
        std::vector<float> buffer(2 * length, 0.0f);
        for (size_t i = 0; i < samples.size() && i < static_cast<size_t>(length); ++i)
            buffer[i] = static_cast<float>(samples[i]) / 8388608.0f;
        juce::dsp::FFT(order).performFrequencyOnlyForwardTransform(buffer.data());
        power.resize(length / 2 + 1);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] = static_cast<double>(buffer[k]) * buffer[k] + 1e-20;
    }

    static double binFrequency(size_t k) { return static_cast<double>(k) * impulseRate / length; }

    /** Mean power between two frequencies, in dB. */
    double bandDb(double lowHz, double highHz) const
    {
        double sum = 0;
        int count = 0;
        for (size_t k = 0; k < power.size(); ++k)
            if (binFrequency(k) >= lowHz && binFrequency(k) <= highHz)
            {
                sum += power[k];
                ++count;
            }
        return 10.0 * std::log10(sum / std::max(count, 1));
    }

    double levelDb(size_t k) const { return 10.0 * std::log10(power[k]); }

    std::vector<double> power;
};

/** Both channels' band level, powers averaged. */
inline double stereoBandDb(const DecodedImpulse& ir, double lowHz, double highHz)
{
    const double l = std::pow(10.0, Spectrum(ir.left).bandDb(lowHz, highHz) / 10.0);
    const double r = std::pow(10.0, Spectrum(ir.right).bandDb(lowHz, highHz) / 10.0);
    return 10.0 * std::log10(0.5 * (l + r));
}
} // namespace varn::resourcestest
