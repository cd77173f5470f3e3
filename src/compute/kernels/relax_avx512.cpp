// The pivot pass with AVX-512 (F and BW), eight lanes and lane masks; run
// only on processors that have both.
#include "compute/kernels/variant_prelude.h"

#include <immintrin.h>

// Everything below is compiled for AVX-512F and BW and has internal linkage, so that
// no code shared with the rest of the program is built for it.
CENTRO_INSTRUCTION_SET_BEGIN("avx512f,avx512bw")

namespace centro {

namespace {

#include "compute/kernels/relax_kernel-inl.h"
#include "compute/kernels/blocked_kernel-inl.h"

struct Avx512 {
  using D = __m512d;
  using M = __mmask8;
  using I = __m512i;
  static constexpr std::size_t kLanes = 8;
  static constexpr unsigned kAll = 255;
  static constexpr bool kMaskedLoads = true;
  // Other shapes (5 x 4, 4 x 5, 8 x 3, 7 x 3, 3 x 6) ran a tile held in the
  // nearest cache within 4 % of this one on an AMD EPYC with AVX-512, and
  // blocks of 96, 192, 256 or 384 pivots were no faster at N = 4000.
  static constexpr std::size_t kTileRows = 6;
  static constexpr std::size_t kTileVectors = 4;
  // Unrolled by two: some 2 % faster on one thread, N = 4000.
  static constexpr bool kTilePassesInPairs = true;
  // The next tile's rows fetched through its first passes
  // (blocked_kernel-inl.h).
  static constexpr bool kSpreadTileFetch = true;
  // The blocked order's sizes with these tiles (blocked/blocked_order.h):
  // tasks of more rows and fewer columns than the defaults, so that more
  // tiles in turn take the recorded pivot rows of a group of columns from
  // the nearest cache (1.03 times faster, one thread, N = 4000).
  static constexpr BlockingSizes kSizes{.strip_task_cells = 256, .interior_task_columns = 256};

  static D Broadcast(double x) { return _mm512_set1_pd(x); }
  static D Load(const double* p) { return _mm512_loadu_pd(p); }
  static void Store(double* p, D v) { _mm512_storeu_pd(p, v); }
  static D Add(D a, D b) { return _mm512_add_pd(a, b); }
  // The masked forms name every source lane (the plain ones start from an
  // undefined vector, which some compilers warn about).
  static D Min(D p, D r) { return _mm512_mask_min_pd(r, kAll, p, r); }
  static M LessEqual(D s, D r) { return _mm512_cmp_pd_mask(s, r, _CMP_LE_OQ); }
  static unsigned Bits(M m) { return m; }

  // The lanes with via + b <= r of vector v.
  static M CompareVector(const double* r, const double* b, D via, int v) {
    return _mm512_cmp_pd_mask(_mm512_add_pd(via, _mm512_loadu_pd(b + 8 * v)),
                              _mm512_loadu_pd(r + 8 * v), _CMP_LE_OQ);
  }

  // The eight lane masks joined in mask registers (kunpck, AVX-512BW).
  static std::uint64_t CompareEight(const double* r, const double* b, D via) {
    const __mmask16 m01 = _mm512_kunpackb(CompareVector(r, b, via, 1), CompareVector(r, b, via, 0));
    const __mmask16 m23 = _mm512_kunpackb(CompareVector(r, b, via, 3), CompareVector(r, b, via, 2));
    const __mmask16 m45 = _mm512_kunpackb(CompareVector(r, b, via, 5), CompareVector(r, b, via, 4));
    const __mmask16 m67 = _mm512_kunpackb(CompareVector(r, b, via, 7), CompareVector(r, b, via, 6));
    const __mmask32 low = _mm512_kunpackw(m23, m01);
    const __mmask32 high = _mm512_kunpackw(m67, m45);
    return _cvtmask64_u64(_mm512_kunpackd(high, low));
  }

  // Lane `lane` of v in every lane; the first lane; `updated` with lane
  // `lane` taken from `old`.
  static D BroadcastLane(D v, std::size_t lane) {
    return _mm512_mask_permutexvar_pd(v, kAll, _mm512_set1_epi64(static_cast<long long>(lane)), v);
  }
  static double First(D v) { return _mm512_cvtsd_f64(v); }
  static D KeepLane(D updated, D old, std::size_t lane) {
    return _mm512_mask_mov_pd(updated, static_cast<M>(1u << lane), old);
  }

  // The span of each lane, as SpanOf gives it, as a top and a low in
  // 64-bit lanes: a normal value's highest bit is its exponent, its lowest
  // the exponent of the fraction's lowest bit (2^52 plus that bit, less
  // 2^52, is that bit as a double), or of the hidden bit when the fraction
  // is zero; a zero's is kNoValues. False for a lane that is a denormal or
  // not finite.
  static bool LaneSpans(D v, I& tops, I& lows) {
    const __m512i bits = _mm512_castpd_si512(v);
    const __m512i biased = _mm512_maskz_srli_epi64(
        kAll, _mm512_and_epi64(bits, _mm512_set1_epi64(kExponentBits)), DoubleBits::kFractionBits);
    const __m512i fraction =
        _mm512_and_epi64(bits, _mm512_set1_epi64(static_cast<long long>(DoubleBits::kFractionMask)));
    const M no_exponent = _mm512_cmpeq_epi64_mask(biased, _mm512_setzero_si512());
    const M special = _mm512_cmpeq_epi64_mask(biased, _mm512_set1_epi64(DoubleBits::kMaxBiasedExponent));
    const M some_fraction = _mm512_test_epi64_mask(fraction, fraction);
    if ((special | (no_exponent & some_fraction)) != 0) return false;
    const __m512i lowest_bit = _mm512_and_epi64(fraction, _mm512_sub_epi64(_mm512_setzero_si512(), fraction));
    const __m512i two_to_52 = _mm512_castpd_si512(_mm512_set1_pd(0x1p52));
    const D lowest_value =
        _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_epi64(lowest_bit, two_to_52)), _mm512_set1_pd(0x1p52));
    const __m512i lowest_biased =
        _mm512_maskz_srli_epi64(kAll, _mm512_castpd_si512(lowest_value), DoubleBits::kFractionBits);
    const __m512i trailing_zeros =
        _mm512_mask_blend_epi64(some_fraction, _mm512_set1_epi64(DoubleBits::kFractionBits),
                                _mm512_sub_epi64(lowest_biased, _mm512_set1_epi64(DoubleBits::kExponentBias)));
    const __m512i top = _mm512_sub_epi64(biased, _mm512_set1_epi64(DoubleBits::kExponentBias));
    const __m512i low = _mm512_add_epi64(
        _mm512_sub_epi64(biased, _mm512_set1_epi64(DoubleBits::kExponentBias + DoubleBits::kFractionBits)),
        trailing_zeros);
    tops = _mm512_mask_blend_epi64(no_exponent, top, _mm512_set1_epi64(kNoValues.top));
    lows = _mm512_mask_blend_epi64(no_exponent, low, _mm512_set1_epi64(kNoValues.low));
    return true;
  }
  // The spans of the lanes of `count` vectors, the first at `from`, each
  // `stride` doubles after the one before, widened together lane by lane:
  // what widening LaneSpans' tops and lows gives, in half the operations. A
  // lane's top is that of its largest magnitude; its low, that of its least
  // lowest bit, the value less the value with that bit cleared (an exact
  // subtraction within one binade), or the value itself for a power of two.
  // False for a lane with a value that is not finite, and where a lowest
  // bit lies below the normal range, whose exponent cannot be read off that
  // bit's value: so for every denormal (its lowest bit is no larger than
  // it), and for the values below 2^-970 that have one.
  static bool WidenLaneSpans(const double* from, std::size_t stride, std::size_t count, I& tops, I& lows) {
    const __m512i magnitude_bits = _mm512_set1_epi64(kMagnitudeBits);
    const __m512i fraction_bits = _mm512_set1_epi64(static_cast<long long>(DoubleBits::kFractionMask));
    const D infinity = _mm512_set1_pd(__builtin_inf());
    __m512i highest = _mm512_setzero_si512();
    D least_bit = infinity;
    for (std::size_t k = 0; k < count; ++k) {
      const __m512i magnitude = _mm512_and_epi64(_mm512_castpd_si512(_mm512_loadu_pd(from + k * stride)), magnitude_bits);
      highest = _mm512_mask_max_epu64(highest, kAll, highest, magnitude);
      const M nonzero = _mm512_test_epi64_mask(magnitude, magnitude);
      const M power_of_two = _mm512_testn_epi64_mask(magnitude, fraction_bits);
      const __m512i cleared = _mm512_and_epi64(magnitude, _mm512_sub_epi64(magnitude, _mm512_set1_epi64(1)));
      const D lowest = _mm512_mask_mov_pd(
          _mm512_sub_pd(_mm512_castsi512_pd(magnitude), _mm512_castsi512_pd(cleared)), power_of_two,
          _mm512_castsi512_pd(magnitude));
      least_bit = _mm512_mask_min_pd(least_bit, nonzero, lowest, least_bit);
    }
    const D smallest_normal = _mm512_set1_pd(0x1p-1022);
    const M special = _mm512_cmp_epu64_mask(highest, _mm512_set1_epi64(kExponentBits), _MM_CMPINT_NLT);
    const M below_normal = _mm512_cmp_pd_mask(least_bit, smallest_normal, _CMP_LT_OQ);
    if ((special | below_normal) != 0) return false;
    const __m512i bias = _mm512_set1_epi64(DoubleBits::kExponentBias);
    const M any = _mm512_test_epi64_mask(highest, highest);
    tops = _mm512_mask_blend_epi64(
        any, _mm512_set1_epi64(kNoValues.top),
        _mm512_sub_epi64(_mm512_maskz_srli_epi64(kAll, highest, DoubleBits::kFractionBits), bias));
    lows = _mm512_mask_blend_epi64(
        any, _mm512_set1_epi64(kNoValues.low),
        _mm512_sub_epi64(_mm512_maskz_srli_epi64(kAll, _mm512_castpd_si512(least_bit), DoubleBits::kFractionBits),
                         bias));
    return true;
  }
  // Lane by lane: the higher tops, the lower lows; the lanes into memory.
  static I HigherLanes(I a, I b) { return _mm512_mask_max_epi64(a, kAll, a, b); }
  static I LowerLanes(I a, I b) { return _mm512_mask_min_epi64(a, kAll, a, b); }
  static void StoreIntegers(long long* to, I v) { _mm512_storeu_si512(to, v); }

  static D LoadLanes(const double* p, unsigned bits) {
    return _mm512_maskz_loadu_pd(static_cast<M>(bits), p);
  }
  static void StoreLanes(double* p, D v, D, unsigned bits) {
    _mm512_mask_storeu_pd(p, static_cast<M>(bits), v);
  }
  static D LoadFirst(const double* p, std::size_t lanes) {
    return _mm512_maskz_loadu_pd(static_cast<M>((1u << lanes) - 1u), p);
  }
  static void StoreFirst(double* p, D v, std::size_t lanes) {
    _mm512_mask_storeu_pd(p, static_cast<M>((1u << lanes) - 1u), v);
  }
  // The once-rounded a + b as a fused multiply-add of a by one: the same
  // bits as the addition (a * 1 is exact), on execution ports that the
  // minimum does not use. The one is hidden from the compiler, which would
  // otherwise turn the multiply-add back into the addition.
  static D Detour(D a, D b) {
    D one = _mm512_set1_pd(1.0);
    __asm__("" : "+v"(one));
    return _mm512_fmadd_pd(a, one, b);
  }

  static D ExactSum(D a, D b, D s) {
    // The exact error of s (two-sum): a + b = s + e.
    const D b_part = _mm512_sub_pd(s, a);
    const D a_part = _mm512_sub_pd(s, b_part);
    const D e = _mm512_add_pd(_mm512_sub_pd(a, a_part), _mm512_sub_pd(b, b_part));
    const __m512i e_bits = _mm512_castpd_si512(e);
    const __m512i s_bits = _mm512_castpd_si512(s);
    const __m512i magnitude_mask = _mm512_set1_epi64(kMagnitudeBits);
    const __m512i exponent_mask = _mm512_set1_epi64(kExponentBits);
    const D e_magnitude = _mm512_castsi512_pd(_mm512_and_epi64(e_bits, magnitude_mask));
    // 2^E, the power of two of s; times 2^-53 - 2^-64 the least |e| at which
    // the 64-bit rounding lands on the midpoint, times 2^-52 the unit of s.
    const D power = _mm512_castsi512_pd(_mm512_and_epi64(s_bits, exponent_mask));
    const D threshold = _mm512_mul_pd(power, _mm512_set1_pd(kMidpointReach));
    const D unit = _mm512_mul_pd(power, _mm512_set1_pd(kUnitOfBinade));
    // s odd, e != 0, |e| >= threshold: each test only where the last held.
    const M odd = _mm512_test_epi64_mask(s_bits, _mm512_set1_epi64(1));
    const M odd_inexact = _mm512_mask_test_epi64_mask(odd, e_bits, magnitude_mask);
    const M fix = _mm512_mask_cmp_pd_mask(odd_inexact, e_magnitude, threshold, _CMP_GE_OQ);
    // One unit toward e (unit with the sign of e; 0xF8 is unit | (e & sign)),
    // an exact addition.
    const D toward_e = _mm512_castsi512_pd(_mm512_ternarylogic_epi64(
        _mm512_castpd_si512(unit), e_bits, _mm512_set1_epi64(kSignBits), 0xF8));
    return _mm512_mask_add_pd(s, fix, s, toward_e);
  }
};

CENTRO_VARIANT_ENTRY_POINTS(Avx512);

}  // namespace

}  // namespace centro

CENTRO_INSTRUCTION_SET_END

namespace centro {

RelaxVariant Avx512RelaxVariant() {
  return RelaxVariant{"avx512", &RelaxRowsAvx512, kBlockedAvx512, &AddPairsAvx512};
}

}  // namespace centro
