/* Reference for the knot fingerprint's points, built by the test with musl-gcc so that sinf and
 * cosf are musl's own. Reads one 64-digit hex digest per line; writes per digest the line
 * "p q R r v x0 y0 z0 ... x255 y255 z255", every float as the hex of its 32 bits. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static unsigned gcd(unsigned a, unsigned b) {
    while (b) {
        unsigned t = a % b;
        a = b;
        b = t;
    }
    return a;
}

static uint32_t bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

int main(void) {
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        unsigned char d[32];
        for (int i = 0; i < 32; ++i) {
            unsigned v;
            if (sscanf(line + 2 * i, "%2x", &v) != 1) return 1;
            d[i] = (unsigned char)v;
        }
        unsigned a = d[0] & 15, b = d[1] & 15;
        unsigned p = a + 2, q = (a == b) ? ((b + 2) & 15) + 3 : b + 2;
        while (gcd(p, q) != 1) {
            if (q < 18) {
                q = q + 1;
            } else {
                q = 2;
                p = (p + 1 > 18) ? 2 : p + 1;
            }
        }
        const float two_pi = 6.2831855f;
        float R = (float)d[2] / 255.0f;
        R = R * 1.5f;
        R = R + 2.0f;
        float r = (float)d[3] / 255.0f;
        r = r * 0.8f;
        r = r + 0.4f;
        float phase = (float)(unsigned)(d[4] | d[5] << 8) / 65535.0f;
        phase = phase * two_pi;
        uint32_t raw = (uint32_t)d[6] | (uint32_t)d[7] << 8 | (uint32_t)d[8] << 16 |
                       (uint32_t)d[9] << 24;
        float v = (float)raw;
        v = v * (1.0f / 4294967296.0f);
        v = v * 11.0f;
        v = v + 1.0f;
        printf("%u %u %08x %08x %08x", p, q, bits(R), bits(r), bits(v));
        for (int i = 0; i < 256; ++i) {
            float t = (float)i * 0.00390625f;
            t = t * two_pi;
            t = t + phase;
            float qt = t * (float)q, pt = t * (float)p;
            float w = cosf(qt) * r;
            w = w + R;
            float x = cosf(pt) * w, y = w * sinf(pt), z = sinf(qt) * r;
            printf(" %08x %08x %08x", bits(x), bits(y), bits(z));
        }
        printf("\n");
    }
    return 0;
}
