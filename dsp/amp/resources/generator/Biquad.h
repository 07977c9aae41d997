/*
 * Computes the coefficients of one second-order filter and applies it to a buffer of samples. make
 * derives a normalised section from shape, frequency, Q and gain, and run passes a signal through
 * it. A section holds no signal state, so it can filter several signals, and running different
 * sections over the same buffer builds a cascade.
 */
#pragma once

#include <cmath>
#include <vector>

namespace varngen
{
/** Second-order section in the usual cookbook shapes. All shapes here come from minimum-phase
    analogue prototypes through the bilinear transform, so a cascade of them stays minimum-phase. */
struct Biquad
{
    enum class Shape { lowPass, highPass, peak, lowShelf, highShelf };

    // make divides the leading denominator term out, so it is not stored. The defaults pass a
    // signal through unchanged.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    // q must not be zero, and frequency should lie between zero and half of sampleRate. The
    // low-pass and high-pass ignore gainDb.
    static Biquad make(Shape shape, double sampleRate, double frequency, double q, double gainDb = 0.0)
    {
        const double pi = 3.14159265358979323846;
        const double w0 = 2.0 * pi * frequency / sampleRate;
        const double cosW = std::cos(w0);
        const double alpha = std::sin(w0) / (2.0 * q);
        // Peaks and shelves reach a squared, hence 40 and not 20: 6 dB gives a of about 1.41 and a
        // full gain of about 2.
        const double a = std::pow(10.0, gainDb / 40.0);

        double nb0 = 1, nb1 = 0, nb2 = 0, na0 = 1, na1 = 0, na2 = 0;
        switch (shape)
        {
            case Shape::lowPass:
                nb0 = (1 - cosW) / 2; nb1 = 1 - cosW; nb2 = nb0;
                na0 = 1 + alpha; na1 = -2 * cosW; na2 = 1 - alpha;
                break;
            case Shape::highPass:
                nb0 = (1 + cosW) / 2; nb1 = -(1 + cosW); nb2 = nb0;
                na0 = 1 + alpha; na1 = -2 * cosW; na2 = 1 - alpha;
                break;
            case Shape::peak:
                nb0 = 1 + alpha * a; nb1 = -2 * cosW; nb2 = 1 - alpha * a;
                na0 = 1 + alpha / a; na1 = -2 * cosW; na2 = 1 - alpha / a;
                break;
            case Shape::lowShelf:
            {
                const double s = 2 * std::sqrt(a) * alpha;
                nb0 = a * ((a + 1) - (a - 1) * cosW + s);
                nb1 = 2 * a * ((a - 1) - (a + 1) * cosW);
                nb2 = a * ((a + 1) - (a - 1) * cosW - s);
                na0 = (a + 1) + (a - 1) * cosW + s;
                na1 = -2 * ((a - 1) + (a + 1) * cosW);
                na2 = (a + 1) + (a - 1) * cosW - s;
                break;
            }
            case Shape::highShelf:
            {
                const double s = 2 * std::sqrt(a) * alpha;
                nb0 = a * ((a + 1) + (a - 1) * cosW + s);
                nb1 = -2 * a * ((a - 1) + (a + 1) * cosW);
                nb2 = a * ((a + 1) + (a - 1) * cosW - s);
                na0 = (a + 1) - (a - 1) * cosW + s;
                na1 = 2 * ((a - 1) - (a + 1) * cosW);
                na2 = (a + 1) - (a - 1) * cosW - s;
                break;
            }
        }

        Biquad f;
        f.b0 = nb0 / na0; f.b1 = nb1 / na0; f.b2 = nb2 / na0;
        f.a1 = na1 / na0; f.a2 = na2 / na0;
        return f;
    }

    /** Filters a whole signal in place from rest. */
    void run(std::vector<double>& x) const
    {
        double z1 = 0, z2 = 0;
        for (auto& s : x)
        {
            const double in = s;
            // Transposed direct form II: z1 must be updated while z2 still holds the value from
            // the previous sample.
            const double out = b0 * in + z1;
            z1 = b1 * in - a1 * out + z2;
            z2 = b2 * in - a2 * out;
            s = out;
        }
    }
};
} // namespace varngen
