// The pivot pass with AVX2, four lanes, and its exact additions as fused
// multiply-adds; run only on processors that have both AVX2 and FMA.
#include "compute/kernels/variant_prelude.h"

#include <immintrin.h>

// Everything below is compiled for AVX2 and FMA and has internal linkage,
// so that no code shared with the rest of the program is built for it.
CENTRO_INSTRUCTION_SET_BEGIN("avx2,fma")

namespace centro {

namespace {

#include "compute/kernels/relax_kernel-inl.h"
#include "compute/kernels/blocked_kernel-inl.h"

struct Avx2 {
  using D = __m256d;
  using M = __m256d;
  using I = __m256i;
  static constexpr std::size_t kLanes = 4;
  static constexpr unsigned kAll = 15;
  static constexpr bool kMaskedLoads = false;
  // 12 cells in registers, with the broadcast column cell, the one and a
  // sum: the 16 registers. Three rows of four vectors rather than four of
  // three: a row of the tile is two whole cache lines, and each row's last
  // sum can take the register of its broadcast cell.
  static constexpr std::size_t kTileRows = 3;
  static constexpr std::size_t kTileVectors = 4;
  // Not unrolled by two: with 16 registers the second pass spills (1.4
  // times slower).
  static constexpr bool kTilePassesInPairs = false;
  // The blocked order's sizes with these tiles (blocked/blocked_order.h):
  // tasks of more rows and fewer columns than the defaults, as the AVX-512
  // tiles have them (1.02 times faster, one thread, N = 4000).
  static constexpr BlockingSizes kSizes{.strip_task_cells = 256, .interior_task_columns = 256};

  static D Broadcast(double x) { return _mm256_set1_pd(x); }
  static D Load(const double* p) { return _mm256_loadu_pd(p); }
  static void Store(double* p, D v) { _mm256_storeu_pd(p, v); }
  static D Add(D a, D b) { return _mm256_add_pd(a, b); }
  static D Min(D p, D r) { return _mm256_min_pd(p, r); }
  static M LessEqual(D s, D r) { return _mm256_cmp_pd(s, r, _CMP_LE_OQ); }
  static unsigned Bits(M m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }

  static M LaneMask(unsigned bits) {
    return _mm256_castsi256_pd(_mm256_set_epi64x((bits & 8u) ? -1 : 0, (bits & 4u) ? -1 : 0,
                                                 (bits & 2u) ? -1 : 0, (bits & 1u) ? -1 : 0));
  }
  // Lane `lane` of v in every lane (its two halves moved as integers, so
  // that every bit stays); the first lane; `updated` with lane `lane`
  // taken from `old`.
  static D BroadcastLane(D v, std::size_t lane) {
    const long long low = static_cast<long long>(2 * lane);
    const __m256i halves = _mm256_set1_epi64x(low | (low + 1) << 32);
    return _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(v), halves));
  }
  static double First(D v) { return _mm256_cvtsd_f64(v); }
  static D KeepLane(D updated, D old, std::size_t lane) {
    const __m256i which = _mm256_cmpeq_epi64(_mm256_set1_epi64x(static_cast<long long>(lane)),
                                             _mm256_setr_epi64x(0, 1, 2, 3));
    return _mm256_blendv_pd(updated, old, _mm256_castsi256_pd(which));
  }
  // The span of each lane, as SpanOf gives it, as a top and a low in
  // 64-bit lanes: a normal value's highest bit is its exponent, its lowest
  // the exponent of the fraction's lowest bit (2^52 plus that bit, less
  // 2^52, is that bit as a double), or of the hidden bit when the fraction
  // is zero; a zero's is kNoValues. False for a lane that is a denormal or
  // not finite.
  static bool LaneSpans(D v, I& tops, I& lows) {
    const __m256i bits = _mm256_castpd_si256(v);
    const __m256i biased = _mm256_srli_epi64(_mm256_and_si256(bits, _mm256_set1_epi64x(kExponentBits)),
                                             DoubleBits::kFractionBits);
    const __m256i fraction =
        _mm256_and_si256(bits, _mm256_set1_epi64x(static_cast<long long>(DoubleBits::kFractionMask)));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i no_exponent = _mm256_cmpeq_epi64(biased, zero);
    const __m256i special = _mm256_cmpeq_epi64(biased, _mm256_set1_epi64x(DoubleBits::kMaxBiasedExponent));
    const __m256i no_fraction = _mm256_cmpeq_epi64(fraction, zero);
    const __m256i refused = _mm256_or_si256(special, _mm256_andnot_si256(no_fraction, no_exponent));
    if (_mm256_movemask_pd(_mm256_castsi256_pd(refused)) != 0) return false;
    const __m256i lowest_bit = _mm256_and_si256(fraction, _mm256_sub_epi64(zero, fraction));
    const __m256i two_to_52 = _mm256_castpd_si256(_mm256_set1_pd(0x1p52));
    const D lowest_value =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(lowest_bit, two_to_52)), _mm256_set1_pd(0x1p52));
    const __m256i lowest_biased =
        _mm256_srli_epi64(_mm256_castpd_si256(lowest_value), DoubleBits::kFractionBits);
    const __m256i trailing_zeros = _mm256_blendv_epi8(
        _mm256_sub_epi64(lowest_biased, _mm256_set1_epi64x(DoubleBits::kExponentBias)),
        _mm256_set1_epi64x(DoubleBits::kFractionBits), no_fraction);
    const __m256i top = _mm256_sub_epi64(biased, _mm256_set1_epi64x(DoubleBits::kExponentBias));
    const __m256i low = _mm256_add_epi64(
        _mm256_sub_epi64(biased, _mm256_set1_epi64x(DoubleBits::kExponentBias + DoubleBits::kFractionBits)),
        trailing_zeros);
    tops = _mm256_blendv_epi8(top, _mm256_set1_epi64x(kNoValues.top), no_exponent);
    lows = _mm256_blendv_epi8(low, _mm256_set1_epi64x(kNoValues.low), no_exponent);
    return true;
  }
  // Lane by lane: the higher tops, the lower lows; the lanes into memory.
  static I HigherLanes(I a, I b) { return _mm256_blendv_epi8(a, b, _mm256_cmpgt_epi64(b, a)); }
  static I LowerLanes(I a, I b) { return _mm256_blendv_epi8(a, b, _mm256_cmpgt_epi64(a, b)); }
  static void StoreIntegers(long long* to, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v); }

  static D LoadLanes(const double* p, unsigned) { return Load(p); }
  static void StoreLanes(double* p, D v, D old, unsigned bits) {
    Store(p, _mm256_blendv_pd(old, v, LaneMask(bits)));
  }
  // The first `lanes` of the lanes, with loads and stores that leave the
  // others out (and so never reach past them).
  static __m256i FirstMask(std::size_t lanes) {
    alignas(32) static constexpr long long kSelect[8] = {-1, -1, -1, -1, 0, 0, 0, 0};
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kSelect + 4 - lanes));
  }
  static D LoadFirst(const double* p, std::size_t lanes) {
    return _mm256_maskload_pd(p, FirstMask(lanes));
  }
  static void StoreFirst(double* p, D v, std::size_t lanes) {
    _mm256_maskstore_pd(p, FirstMask(lanes), v);
  }
  // The once-rounded a + b as a fused multiply-add of a by one: the same
  // bits as the addition (a * 1 is exact), on execution ports that the
  // minimum does not share on every processor. The one is hidden from the
  // compiler, which would otherwise turn the multiply-add back into the
  // addition.
  static D Detour(D a, D b) {
    D one = _mm256_set1_pd(1.0);
    __asm__("" : "+x"(one));
    return _mm256_fmadd_pd(a, one, b);
  }

  static D ExactSum(D a, D b, D s) {
    // The exact error of s (two-sum): a + b = s + e.
    const D b_part = _mm256_sub_pd(s, a);
    const D a_part = _mm256_sub_pd(s, b_part);
    const D e = _mm256_add_pd(_mm256_sub_pd(a, a_part), _mm256_sub_pd(b, b_part));
    const D sign_mask = _mm256_castsi256_pd(_mm256_set1_epi64x(kSignBits));
    const D exponent_mask = _mm256_castsi256_pd(_mm256_set1_epi64x(kExponentBits));
    const D e_magnitude = _mm256_andnot_pd(sign_mask, e);
    // 2^E, the power of two of s; times 2^-53 - 2^-64 the least |e| at which
    // the 64-bit rounding lands on the midpoint, times 2^-52 the unit of s.
    const D power = _mm256_and_pd(s, exponent_mask);
    const D threshold = _mm256_mul_pd(power, _mm256_set1_pd(kMidpointReach));
    const D unit = _mm256_mul_pd(power, _mm256_set1_pd(kUnitOfBinade));
    const D far = _mm256_and_pd(_mm256_cmp_pd(e_magnitude, threshold, _CMP_GE_OQ),
                                _mm256_cmp_pd(e, _mm256_setzero_pd(), _CMP_NEQ_OQ));
    // s odd: its last bit moved to the sign, which is what the blend reads.
    const D odd = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(s), 63));
    // One unit toward e (the unit with the sign of e), an exact addition,
    // taken where all three hold.
    const D moved = _mm256_add_pd(s, _mm256_or_pd(unit, _mm256_and_pd(e, sign_mask)));
    return _mm256_blendv_pd(s, moved, _mm256_and_pd(far, odd));
  }
};

CENTRO_VARIANT_ENTRY_POINTS(Avx2);

}  // namespace

}  // namespace centro

CENTRO_INSTRUCTION_SET_END

namespace centro {

RelaxVariant Avx2RelaxVariant() {
  return RelaxVariant{"avx2", &RelaxRowsAvx2, kBlockedAvx2, &AddPairsAvx2};
}

}  // namespace centro
