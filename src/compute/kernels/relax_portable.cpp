// The pivot pass written with the compiler's generic vectors, two lanes of
// 16 bytes: the vector registers of every 64-bit processor the tool is built
// for (SSE2 on x86-64, NEON on aarch64, the vector facility on s390x). The
// variant of every processor without one of its own; built on x86-64 too,
// where the tests hold it against the reference like the others.
//
// Every lane operation is written on whole vectors (arithmetic, comparisons,
// and bitwise operations on the bits of the lanes), never on the bytes of a
// vector, so nothing here depends on the byte order of the processor.
#include "compute/kernels/variant_prelude.h"

namespace centro {

namespace {

#include "compute/kernels/relax_kernel-inl.h"
#include "compute/kernels/blocked_kernel-inl.h"

struct Portable {
  static constexpr std::size_t kLanes = 2;
  using D = double __attribute__((vector_size(kLanes * sizeof(double))));
  // The lanes as 64-bit integers: their bits, and the results of
  // comparisons (all ones for true, zero for false).
  using I = std::int64_t __attribute__((vector_size(kLanes * sizeof(double))));
  using M = I;
  static constexpr unsigned kAll = (1u << kLanes) - 1u;
  static constexpr bool kMaskedLoads = false;
  static constexpr std::size_t kTileRows = 4;
  static constexpr std::size_t kTileVectors = 3;
  static constexpr bool kTilePassesInPairs = false;
  // The blocked order's sizes with these tiles: the defaults
  // (blocked/blocked_order.h).
  static constexpr BlockingSizes kSizes{};

  static D Broadcast(double x) {
    D v = {};
    for (std::size_t l = 0; l < kLanes; ++l) v[l] = x;
    return v;
  }
  static I BroadcastBits(std::int64_t x) {
    I v = {};
    for (std::size_t l = 0; l < kLanes; ++l) v[l] = x;
    return v;
  }
  static I AsBits(D v) { return reinterpret_cast<I>(v); }
  static D AsDoubles(I v) { return reinterpret_cast<D>(v); }
  // The lanes of `yes` where `m` is all ones, of `no` elsewhere.
  static D Select(M m, D yes, D no) { return AsDoubles((AsBits(yes) & m) | (AsBits(no) & ~m)); }

  static D Load(const double* p) {
    D v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void Store(double* p, D v) { std::memcpy(p, &v, sizeof v); }
  static D Add(D a, D b) { return a + b; }
  // p < r is false on a tie and when either is not a number: r then.
  static D Min(D p, D r) { return Select(p < r, p, r); }
  static M LessEqual(D s, D r) { return s <= r; }
  static unsigned Bits(M m) {
    unsigned bits = 0;
    for (std::size_t l = 0; l < kLanes; ++l) bits |= static_cast<unsigned>(m[l] & 1) << l;
    return bits;
  }

  static M LaneMask(unsigned bits) {
    M m = {};
    for (std::size_t l = 0; l < kLanes; ++l) m[l] = -static_cast<std::int64_t>((bits >> l) & 1u);
    return m;
  }
  static D LoadLanes(const double* p, unsigned) { return Load(p); }
  static void StoreLanes(double* p, D v, D old, unsigned bits) {
    Store(p, Select(LaneMask(bits), v, old));
  }
  static D LoadFirst(const double* p, std::size_t lanes) {
    D v = {};
    for (std::size_t l = 0; l < lanes; ++l) v[l] = p[l];
    return v;
  }
  static void StoreFirst(double* p, D v, std::size_t lanes) {
    for (std::size_t l = 0; l < lanes; ++l) p[l] = v[l];
  }
  static D Detour(D a, D b) { return Add(a, b); }

  static D ExactSum(D a, D b, D s) {
    // The exact error of s (two-sum): a + b = s + e.
    const D b_part = s - a;
    const D a_part = s - b_part;
    const D e = (a - a_part) + (b - b_part);
    const I s_bits = AsBits(s);
    const I e_bits = AsBits(e);
    const D e_magnitude = AsDoubles(e_bits & BroadcastBits(kMagnitudeBits));
    // 2^E (E the exponent of s) times 2^-53 - 2^-64: the least |e| at which
    // the 64-bit rounding lands on the midpoint between s and a neighbour.
    const D power = AsDoubles(s_bits & BroadcastBits(kExponentBits));
    const D threshold = power * Broadcast(kMidpointReach);
    const M far = e_magnitude >= threshold;
    const M nonzero = e != Broadcast(0.0);
    const M odd = -(s_bits & BroadcastBits(1));
    const M fix = far & nonzero & odd;
    // One unit toward e: +1 on the bits when e has the sign of s, else -1
    // (the sign of s ^ e spread over the lane, or 1).
    const I step = ((s_bits ^ e_bits) >> 63) | BroadcastBits(1);
    return AsDoubles(s_bits + (fix & step));
  }
};

CENTRO_VARIANT_ENTRY_POINTS(Portable);

}  // namespace

RelaxVariant PortableRelaxVariant() {
  return RelaxVariant{"portable", &RelaxRowsPortable, kBlockedPortable, &AddPairsPortable};
}

}  // namespace centro
