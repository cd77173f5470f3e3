// The pivot pass with SSE2, two lanes: the vector floor of every x86-64
// processor.
#include "compute/kernels/variant_prelude.h"

#include <emmintrin.h>

namespace centro {

namespace {

#include "compute/kernels/relax_kernel-inl.h"
#include "compute/kernels/blocked_kernel-inl.h"

// Widens each lane's sign bit to the whole lane.
inline __m128i SignToLane(__m128i x) {
  return _mm_shuffle_epi32(_mm_srai_epi32(x, 31), _MM_SHUFFLE(3, 3, 1, 1));
}

struct Sse2 {
  using D = __m128d;
  using M = __m128d;
  static constexpr std::size_t kLanes = 2;
  static constexpr unsigned kAll = 3;
  static constexpr bool kMaskedLoads = false;
  static constexpr std::size_t kTileRows = 4;
  static constexpr std::size_t kTileVectors = 3;
  static constexpr bool kTilePassesInPairs = false;
  // The blocked order's sizes with these tiles: the defaults
  // (blocked/blocked_order.h).
  static constexpr BlockingSizes kSizes{};

  static D Broadcast(double x) { return _mm_set1_pd(x); }
  static D Load(const double* p) { return _mm_loadu_pd(p); }
  static void Store(double* p, D v) { _mm_storeu_pd(p, v); }
  static D Add(D a, D b) { return _mm_add_pd(a, b); }
  static D Min(D p, D r) { return _mm_min_pd(p, r); }
  static M LessEqual(D s, D r) { return _mm_cmple_pd(s, r); }
  static unsigned Bits(M m) { return static_cast<unsigned>(_mm_movemask_pd(m)); }

  static M LaneMask(unsigned bits) {
    return _mm_castsi128_pd(_mm_set_epi64x((bits & 2u) ? -1 : 0, (bits & 1u) ? -1 : 0));
  }
  static D LoadLanes(const double* p, unsigned) { return Load(p); }
  static void StoreLanes(double* p, D v, D old, unsigned bits) {
    const M keep = LaneMask(bits);
    Store(p, _mm_or_pd(_mm_and_pd(keep, v), _mm_andnot_pd(keep, old)));
  }
  // Of two lanes, the first alone is ever cut short.
  static D LoadFirst(const double* p, std::size_t) { return _mm_load_sd(p); }
  static void StoreFirst(double* p, D v, std::size_t) { _mm_store_sd(p, v); }
  static D Detour(D a, D b) { return Add(a, b); }

  static D ExactSum(D a, D b, D s) {
    // The exact error of s (two-sum): a + b = s + e.
    const D b_part = _mm_sub_pd(s, a);
    const D a_part = _mm_sub_pd(s, b_part);
    const D e = _mm_add_pd(_mm_sub_pd(a, a_part), _mm_sub_pd(b, b_part));
    const D magnitude_mask = _mm_castsi128_pd(_mm_set1_epi64x(kMagnitudeBits));
    const D e_magnitude = _mm_and_pd(e, magnitude_mask);
    const D exponent_mask = _mm_castsi128_pd(_mm_set1_epi64x(kExponentBits));
    // 2^E (E the exponent of s) times 2^-53 - 2^-64: the least |e| at which
    // the 64-bit rounding lands on the midpoint between s and a neighbour.
    const D power = _mm_and_pd(s, exponent_mask);
    const D threshold = _mm_mul_pd(power, _mm_set1_pd(kMidpointReach));
    const D far = _mm_cmpge_pd(e_magnitude, threshold);
    const D nonzero = _mm_cmpneq_pd(e, _mm_setzero_pd());
    const __m128i s_bits = _mm_castpd_si128(s);
    const __m128i odd = SignToLane(_mm_slli_epi64(s_bits, 63));
    const __m128i fix = _mm_and_si128(_mm_castpd_si128(_mm_and_pd(far, nonzero)), odd);
    // One unit toward e: +1 on the bits when e has the sign of s, else -1.
    const __m128i step = _mm_or_si128(SignToLane(_mm_xor_si128(s_bits, _mm_castpd_si128(e))),
                                      _mm_set1_epi64x(1));
    return _mm_castsi128_pd(_mm_add_epi64(s_bits, _mm_and_si128(fix, step)));
  }
};

CENTRO_VARIANT_ENTRY_POINTS(Sse2);

}  // namespace

}  // namespace centro

namespace centro {

RelaxVariant Sse2RelaxVariant() {
  return RelaxVariant{"sse2", &RelaxRowsSse2, kBlockedSse2, &AddPairsSse2};
}

}  // namespace centro
