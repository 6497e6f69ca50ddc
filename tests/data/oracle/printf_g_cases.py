#!/usr/bin/env python3
"""Cases for the general floating-point text forms at precisions 15 and 7.

  printf_g_cases.py cases            > cases.txt   # lines '"%.15g" 0x...' for the C runtime probe
  printf_g_cases.py record < out.txt > printf_g.txt

'cases' prints the probe's input: one conversion per line, every value given by its
bit pattern (0x + 16 hex digits for a double, r4:0x + 8 hex digits for a float that the
probe widens to double). 'record' reads the probe's output and keeps what the tests use:

  P KIND 0xBITS TEXT

with P the precision, KIND r8 (BITS: the double) or r4 (BITS: the float), and TEXT the
msvcrt.dll _snprintf result, unquoted (it never holds a space). Section comments are
kept. The corpus is deterministic (fixed seed).
"""
import math
import random
import struct
import sys

rng = random.Random(20261222)


def d2b(x):
    return struct.unpack('<Q', struct.pack('<d', x))[0]


def b2d(b):
    return struct.unpack('<d', struct.pack('<Q', b))[0]


def f2b(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def b2f(b):
    return struct.unpack('<f', struct.pack('<I', b))[0]


def is_float(x):
    try:
        return b2f(f2b(x)) == x
    except OverflowError:
        return False


out = []


def section(name):
    out.append('')
    out.append('# ---- %s ----' % name)


def r8(p, x):
    out.append('"%%.%dg" 0x%016x' % (p, d2b(x) if isinstance(x, float) else x))


def r4(x):
    out.append('"%%.7g" r4:0x%08x' % (f2b(x) if isinstance(x, float) else x))


def both(x):
    r8(15, x)
    r8(7, x)


def ties(p, count, limit):
    """Doubles (or floats when limit is 2**24) exactly halfway between two p-digit
    decimals: u * 2**-j with u odd and u * 5**j of p+1 digits, and u * 10**k ones."""
    found = []
    while len(found) < count:
        j = rng.randint(1, 22)
        lo = -(-10**p // 5**j)
        hi = min(10**(p + 1) // 5**j, limit)
        if lo >= hi:
            continue
        u = rng.randrange(lo, hi) | 1
        if u >= hi:
            continue
        found.append(math.ldexp(u, -j))
    for k in range(0, 4):  # integers: T * 10**k with T of p+1 digits ending in 5
        lo, hi = 10**p // 10, 10**(p + 1) // 10
        for _ in range(10):
            t = rng.randrange(lo, hi) * 10 + 5
            v = t * 10**k
            if v < limit * 2**k and float(v) == v:
                found.append(float(v))
    return found


def main():
    section('the documented examples')
    for x in [1.5, 1e-7, 123456789.0, 1e15, 1234567890123456.0, 0.0001, 0.00001, 0.1 + 0.2,
              -3.0, 0.3, 2.5, 0.5, 1e16, 1e21, 123456789012345.6, 1.0, 10.0, 100.0]:
        both(x)
    for x in [123456789.0, 0.1, 3.14159265, 1.0, 2.0, -3.0, 0.5, 1e-7]:
        r4(x)

    section('zero, infinities, NaNs')
    for b in [0, 1 << 63, 0x7ff0000000000000, 0xfff0000000000000, 0x7ff8000000000000,
              0xfff8000000000000, 0x7ff0000000000001, 0xfff0000000000001, 0x7ff8000000000001,
              0xfff8000000000001, 0x7ffc000000000000, 0xfffc000000000000, 0x7ff4000000000000,
              0xfff4000000000000, 0x7fffffffffffffff, 0xffffffffffffffff]:
        r8(15, b)
        r8(7, b)
    for b in [0, 0x80000000, 0x7f800000, 0xff800000, 0x7fc00000, 0xffc00000, 0x7fc00001,
              0xffc00001, 0x7f800001, 0xff800001, 0x7fffffff, 0xffffffff]:
        r4(b)

    section('ties: exactly halfway between two neighbours, and one ulp either side')
    for p in (15, 7):
        for x in ties(p, 150, 2**53):
            for v in (x, -x):
                r8(p, v)
            r8(p, math.nextafter(x, 0.0))
            r8(p, math.nextafter(x, math.inf))
    for x in ties(7, 120, 2**24):
        assert is_float(x)
        for v in (x, -x):
            r4(v)
        r4(b2f(f2b(x) - 1))
        r4(b2f(f2b(x) + 1))

    section('switch between fixed and scientific form, and carries into a new digit')
    for p in (15, 7):
        for k in range(-7, 18):
            edge = 10.0**k
            mid = float(10**k) * (1 - 5 * 10.0**-(p + 1)) if k >= 0 else 10.0**k * (1 - 5 * 10.0**-(p + 1))
            for c in (edge, mid):
                v = c
                for _ in range(3):
                    v = math.nextafter(v, 0.0)
                for _ in range(7):
                    r8(p, v)
                    v = math.nextafter(v, math.inf)
    for k in range(-7, 9):
        edge = float(10.0**k)
        if not is_float(edge):
            edge = b2f(f2b(edge))
        b = f2b(edge)
        for d in range(-3, 4):
            r4(b + d)

    section('powers of ten')
    for k in range(-323, 309):
        both(float('1e%d' % k))
    for k in range(-45, 39):
        r4(b2f(f2b(float('1e%d' % k))) if k > -46 else 0.0)

    section('powers of two')
    for k in range(-1074, 1024):
        if k % 2 == 0 or -60 <= k <= 60:
            r8(15, math.ldexp(1.0, k))
        if k % 5 == 0 or -30 <= k <= 30:
            r8(7, math.ldexp(1.0, k))
    for k in range(-149, 128, 2):
        r4(math.ldexp(1.0, k))

    section('extremes and subnormals')
    for b in [1, 2, 3, 0x000fffffffffffff, 0x0010000000000000, 0x0010000000000001,
              0x7fefffffffffffff, 0x7feffffffffffffe, 0x3fefffffffffffff, 0x3ff0000000000001]:
        for s in (0, 1 << 63):
            r8(15, b | s)
            r8(7, b | s)
    for _ in range(100):
        b = rng.randrange(1, 1 << 52)
        r8(15, b)
        r8(7, b)
    for b in [1, 2, 0x007fffff, 0x00800000, 0x7f7fffff, 0x7f7ffffe, 0x3f7fffff, 0x3f800001]:
        r4(b)
        r4(b | 0x80000000)
    for _ in range(60):
        r4(rng.randrange(1, 1 << 23))

    section('integers')
    for v in [7, 42, 255, 32767, 32768, 65535, 2**31 - 1, 2**31, 2**32, 999999, 1000000, 9999999,
              10000000, 99999999, 123456789012345, 999999999999999, 2**53 - 1, 2**53, 2**53 + 2,
              2**63, 2**64, 10**17 + 8, 10**22]:
        both(float(v))
        both(-float(v))

    section('short decimals')
    for _ in range(600):
        digits = rng.randint(1, 17)
        m = rng.randrange(10**(digits - 1), 10**digits)
        e = rng.randint(-25, 25)
        x = float('%de%d' % (m, e))
        if rng.random() < 0.3:
            x = -x
        r8(15 if rng.random() < 0.6 else 7, x)
    for x in [2.675, 1.005, 1.115, 0.125, 0.375, 1.25, 1.35, 2.345, 8.345, 1e23, 5e-324, 0.7,
              9.95, 99.95, 0.15, 0.25, 0.35, 0.45, 1.45, 1234567.5, 12345678.5, 0.0625]:
        both(x)
        both(-x)
    for _ in range(300):
        digits = rng.randint(1, 9)
        m = rng.randrange(10**(digits - 1), 10**digits)
        e = rng.randint(-12, 12)
        x = float('%de%d' % (m, e))
        if is_float(x) or abs(x) < 3e38:
            r4(b2f(f2b(x)) * (-1 if rng.random() < 0.3 else 1))

    section('random bit patterns')
    for p in (15, 7):
        for _ in range(700):
            b = rng.randrange(0, 1 << 64)
            if (b >> 52) & 0x7ff == 0x7ff:
                continue
            r8(p, b)
    for _ in range(600):
        b = rng.randrange(0, 1 << 32)
        if (b >> 23) & 0xff == 0xff:
            continue
        r4(b)

    section('random values of mixed magnitude')
    for p in (15, 7):
        for _ in range(500):
            x = rng.uniform(1, 10) * 10.0**rng.randint(-12, 12)
            r8(p, -x if rng.random() < 0.3 else x)

    print('# printf general-form corpus (printf_g_cases.py cases)')
    print('\n'.join(out))


def record():
    print('# Exact text of the platform C runtime (msvcrt.dll _snprintf) for "%.<P>g".')
    print('# Made by printf_g_cases.py: cases run through the runtime probe, then "record".')
    print('# P KIND BITS TEXT; KIND r8: BITS is the double; r4: BITS is the float, widened to')
    print('# double before the conversion.')
    for line in sys.stdin:
        line = line.rstrip('\n')
        if not line.startswith('"%'):
            if line.startswith('# ----') or line == '':
                print(line)
            continue
        head, res = line.split(' => ')
        fmt, val = head.split(' ')
        p = int(fmt[3:-2])
        fields = dict(f.split('=', 1) for f in res.split(' '))
        text = fields['msvcrt']
        assert text.startswith('"') and text.endswith('"') and ' ' not in text
        if val.startswith('r4:'):
            print('%d r4 %s %s' % (p, val[3:], text[1:-1]))
        else:
            print('%d r8 %s %s' % (p, val, text[1:-1]))


if __name__ == '__main__':
    {'cases': main, 'record': record}[sys.argv[1]]()
