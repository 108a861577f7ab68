#pragma once

// Brush strokes of the reference engine (see ReferenceBasics.h): placing the
// bristles, measuring how far a stroke may run, and painting it.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ReferenceBasics.h"
#include "ReferenceColour.h"

namespace Selvo {
namespace Detail {
namespace Reference {

// True when a bilinear lookup at (X, Y) stays inside the plane.
inline bool insideForSample(float X, float Y, int width, int height)
{
    if (X < 0.0f || X >= static_cast<float>(width - 1))
        return false;
    if (Y < 0.0f || Y >= static_cast<float>(height - 1))
        return false;
    return true;
}

// Places n bristles around (x, y), samples and flags them and jitters their
// paint colour. Draws three values, then four per placement attempt.
inline void getBrush(Random& rng, int width, int height, int n, float size, float x, float y, float dx, float dy,
                     const float* seedColour, float tolerance, float saturation, float luminance, float hue,
                     const float* source, float* X, float* Y, float* sampled, float* paint, int* flag)
{
    float u1 = uniform(rng());
    float u2 = uniform(rng());
    float u3 = uniform(rng());
    double hueShift = static_cast<double>(u1 * hue) * kPi / 180.0;
    float saturationShift = u2 * 0.02f * saturation;
    float luminanceShift = u3 * 0.01f * luminance;
    bool jitter = hue > 0.0f || saturation > 0.0f || luminance > 0.0f;
    float radius = size * 0.5f;

    for (int i = 0; i < n; ++i) {
        flag[i] = 0;
        // Two sums of two uniforms, kept when they fall inside the ellipse
        // 6 (p dx + q dy)^2 + (p dy - q dx)^2 <= 1, written out term by term.
        float p = 0.0f;
        float q = 0.0f;
        for (;;) {
            float a1 = uniform(rng());
            float a2 = uniform(rng());
            float a3 = uniform(rng());
            float a4 = uniform(rng());
            p = a1 + a2;
            q = a3 + a4;
            float across = q * q * (dx * dx + 6.0f * (dy * dy));
            float along = p * p * (6.0f * (dx * dx) + dy * dy);
            float mixed = 10.0f * dx * dy * p * q;
            if (across + along + mixed <= 1.0f)
                break;
        }
        X[i] = x + radius * p;
        Y[i] = y + radius * q;
        if (!insideForSample(X[i], Y[i], width, height))
            continue;  // flag 0, colours left as they were
        if (p * dy < q * dx)
            flag[i] = 1;
        else
            flag[i] = -1;

        float* s = sampled + 3 * static_cast<std::size_t>(i);
        float* c = paint + 3 * static_cast<std::size_t>(i);
        bilinearRGB(source, width, X[i], Y[i], s);
        if (colourDifference(s, seedColour) > tolerance)
            flag[i] = 0;

        if (!jitter) {
            c[0] = s[0];
            c[1] = s[1];
            c[2] = s[2];
            continue;
        }
        float H, S, I;
        rgbToHsi(s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, H, S, I);
        if (H >= 0.0f) {
            if (hue > 0.0f) {
                H = static_cast<float>(static_cast<double>(H) + hueShift);
                if (static_cast<double>(H) > 2.0 * kPi)
                    H -= 6.2831855f;
                if (H < 0.0f)
                    H += 6.2831855f;
            }
            if (saturation > 0.0f) {
                S = S + (1.0f - S) * (saturationShift * S);
                S = std::min(1.0f, std::max(0.0f, S));
            }
        }
        if (luminance > 0.0f) {
            I = I + luminanceShift;
            I = std::min(1.0f, std::max(0.0f, I));
        }
        float r, g, b;
        hsiToRgb(H, S, I, r, g, b);
        c[0] = r * 255.0f;
        c[1] = g * 255.0f;
        c[2] = b * 255.0f;
    }
}

// How far along (vx, vy) one bristle gets in steps of 2.5 / maxLength before
// it leaves the frame or meets a colour beyond the tolerance.
inline float getSizeStroke(int width, int height, float maxLength, float vx, float vy, float tolerance, float X,
                           float Y, const float* colour, const float* source)
{
    float step = 2.5f / maxLength;
    float t = 0.0f;
    float s[3];
    while (t < 1.0f) {
        t += step;
        float px = X + t * vx;
        float py = Y + t * vy;
        if (!insideForSample(px, py, width, height))
            return t;
        bilinearRGB(source, width, px, py, s);
        if (colourDifference(s, colour) > tolerance)
            return t;
    }
    return t;
}

// Mean forward extent of the +1 bristles, mean backward extent of the -1
// bristles; returns their sum.
inline float getLenStroke(float& forward, float& backward, int width, int height, int n, float tolerance,
                          float maxLength, float vx, float vy, const float* X, const float* Y, const float* sampled,
                          const float* source, const int* flag)
{
    int forwardCount = 0;
    int backwardCount = 0;
    for (int i = 0; i < n; ++i) {
        const float* colour = sampled + 3 * static_cast<std::size_t>(i);
        if (flag[i] == 1) {
            forward += getSizeStroke(width, height, maxLength, vx, vy, tolerance, X[i], Y[i], colour, source);
            forwardCount += 1;
        } else if (flag[i] == -1) {
            backward += getSizeStroke(width, height, maxLength, -vx, -vy, tolerance, X[i], Y[i], colour, source);
            backwardCount += 1;
        }
    }
    if (forwardCount > 0)
        forward /= static_cast<float>(forwardCount);
    if (backwardCount > 0)
        backward /= static_cast<float>(backwardCount);
    return forward + backward;
}

// Drags every painting bristle from -backward to forward on a bent path,
// mixing its colour into the canvas and raising the coverage. Returns the
// number of pixel updates. Draws two values, then two per painting bristle.
inline long long paintStroke(Random& rng, float forward, float backward, int width, int height, const float* X,
                             const float* Y, int n, float maxLength, float vx, float vy, float hair,
                             const float* paint, float spread, float* coverage, float* canvas, const int* flag)
{
    float k1 = uniform(rng());
    float k2 = uniform(rng());
    float bend = 0.15f * (forward + backward) * maxLength;
    long long updates = 0;

    for (int i = 0; i < n; ++i) {
        if (flag[i] == 0)
            continue;
        int e1 = rng();
        int e2 = rng();
        float quantity = (static_cast<float>(e1) / 32767.0f + 1.0f) * 400.0f;
        float angle = static_cast<float>(static_cast<double>(uniform(e2)) * kPi);
        float rho = (std::cos(angle) * 0.25f + 1.0f) * hair;
        float step = 0.75f * rho / maxLength;
        // Deposit scale Q 0.75 rho / (rho^2 pi), the quotient in double precision.
        double numerator = static_cast<double>(quantity * 0.75f * rho);
        double denominator = static_cast<double>(rho) * static_cast<double>(rho) * kPi;
        float depositScale = static_cast<float>(numerator / denominator);
        float b[3] = {paint[3 * i], paint[3 * i + 1], paint[3 * i + 2]};

        for (float t = -backward; t <= forward; t += step) {
            float cx = (X[i] + t * vx) + k1 * t * (1.0f - t * t) * bend;
            float cy = (Y[i] + t * vy) + k2 * t * (1.0f - t * t) * bend;
            if (cx < 0.0f || cx >= static_cast<float>(width) || cy < 0.0f || cy >= static_cast<float>(height))
                continue;
            // Progress weight ((t + backward) / (forward + backward))^3.
            float progress = (t + backward) / (forward + backward);
            float weight = progress * progress * progress;

            int x0 = std::max(0, static_cast<int>(cx - rho));
            int y0 = std::max(0, static_cast<int>(cy - rho));
            int x1 = static_cast<int>(rho + cx);
            int y1 = static_cast<int>(rho + cy);
            if (x1 >= width)
                x1 = width - 1;
            if (y1 >= height)
                y1 = height - 1;
            for (int py = y0; py <= y1; ++py) {
                for (int px = x0; px <= x1; ++px) {
                    float ddx = static_cast<float>(px) - cx;
                    float ddy = static_cast<float>(py) - cy;
                    float distanceSq = ddx * ddx + ddy * ddy;
                    if (!(distanceSq < rho * rho))
                        continue;
                    float f = 1.0f - distanceSq / (rho * rho);
                    std::size_t p = pixelIndex(px, py, width);
                    float c = coverage[p];
                    float deposit = f * f * weight * depositScale;
                    if (deposit + c / 4.0f < 0.008f)
                        continue;
                    float oldWeight = std::min(0.8f, c / 4.0f);
                    float pickup = std::min(oldWeight, f * f * weight * 0.03f * (c * 0.5f));
                    for (int ch = 0; ch < 3; ++ch) {
                        float old = canvas[4 * p + static_cast<std::size_t>(ch)];
                        canvas[4 * p + static_cast<std::size_t>(ch)] = (oldWeight * old + deposit * b[ch]) / (deposit + oldWeight);
                        // The bristle picks up the colour from before this deposit.
                        b[ch] = (pickup * old + spread * b[ch]) / (pickup + spread);
                    }
                    coverage[p] = c + 2.0f * (deposit - pickup);
                    updates += 1;
                }
            }
        }
    }
    return updates;
}

} // namespace Reference
} // namespace Detail
} // namespace Selvo
