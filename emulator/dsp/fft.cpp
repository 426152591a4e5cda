#include "dsp/fft.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "dsp/fft_portable.h"

#ifdef ZREMU_HAVE_FFTW
#include <fftw3.h>
#endif

namespace emu::dsp {

#ifdef ZREMU_HAVE_FFTW

// Plans are made with FFTW_ESTIMATE: planning is quick and the algorithm,
// hence every result to the last bit, does not depend on timings taken while
// other work runs. A plan made on an aligned buffer may use SIMD loads that
// need the same alignment, so data that is not aligned like the planning
// buffer goes through a plan made with FFTW_UNALIGNED.
struct FftPlan::Backend {
  explicit Backend(std::size_t size) {
    const int n = static_cast<int>(size);
    fftw_complex* buffer = fftw_alloc_complex(size);
    if (buffer == nullptr) throw std::bad_alloc();
    alignment = fftw_alignment_of(reinterpret_cast<double*>(buffer));
    forward = fftw_plan_dft_1d(n, buffer, buffer, FFTW_FORWARD, FFTW_ESTIMATE);
    inverse = fftw_plan_dft_1d(n, buffer, buffer, FFTW_BACKWARD, FFTW_ESTIMATE);
    forwardUnaligned = fftw_plan_dft_1d(n, buffer, buffer, FFTW_FORWARD, FFTW_ESTIMATE | FFTW_UNALIGNED);
    inverseUnaligned = fftw_plan_dft_1d(n, buffer, buffer, FFTW_BACKWARD, FFTW_ESTIMATE | FFTW_UNALIGNED);
    fftw_free(buffer);
    if (!forward || !inverse || !forwardUnaligned || !inverseUnaligned) {
      Destroy();
      throw std::runtime_error("FftPlan: FFTW made no plan");
    }
  }
  ~Backend() { Destroy(); }
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  void Destroy() {
    for (fftw_plan plan : {forward, inverse, forwardUnaligned, inverseUnaligned}) {
      if (plan) fftw_destroy_plan(plan);
    }
  }

  void Execute(std::complex<double>* data, bool inverseTransform) const {
    auto* io = reinterpret_cast<fftw_complex*>(data);
    const bool aligned = fftw_alignment_of(reinterpret_cast<double*>(data)) == alignment;
    fftw_plan plan = inverseTransform ? (aligned ? inverse : inverseUnaligned)
                                      : (aligned ? forward : forwardUnaligned);
    fftw_execute_dft(plan, io, io);
  }

  int alignment = 0;
  fftw_plan forward = nullptr;
  fftw_plan inverse = nullptr;
  fftw_plan forwardUnaligned = nullptr;
  fftw_plan inverseUnaligned = nullptr;
};

const char* FftBackendName() { return "FFTW 3"; }

#else

struct FftPlan::Backend {
  explicit Backend(std::size_t size) : fft(size) {}
  void Execute(std::complex<double>* data, bool inverseTransform) const {
    fft.Transform(data, inverseTransform);
  }
  PortableFft fft;
};

const char* FftBackendName() { return "portable"; }

#endif

namespace {

// One plan per size for the whole process. FFTW's planner is not
// thread-safe (executing a plan is), so plans are made and destroyed under
// the lock. Sizes that no FftPlan holds any more are dropped once the cache
// grows past a few dozen, so a sweep over many lengths does not keep them all.
std::shared_ptr<const FftPlan::Backend> SharedBackend(std::size_t size) {
  constexpr std::size_t kKeptSizes = 32;
  static std::mutex lock;
  static std::map<std::size_t, std::shared_ptr<const FftPlan::Backend>> cache;
  const std::lock_guard<std::mutex> guard(lock);
  if (auto found = cache.find(size); found != cache.end()) return found->second;
  if (cache.size() >= kKeptSizes) {
    std::erase_if(cache, [](const auto& entry) { return entry.second.use_count() == 1; });
  }
  auto backend = std::make_shared<const FftPlan::Backend>(size);
  cache.emplace(size, backend);
  return backend;
}

}  // namespace

std::size_t NextPowerOfTwo(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

FftPlan::FftPlan(std::size_t size) : size_(size) {
  if (size == 0) throw std::invalid_argument("FftPlan: the size must be at least 1");
  if (size > static_cast<std::size_t>(1) << 30) throw std::invalid_argument("FftPlan: the size is too large");
  backend_ = SharedBackend(size);
}

void FftPlan::Forward(std::complex<double>* data) const { backend_->Execute(data, false); }

void FftPlan::Inverse(std::complex<double>* data) const {
  backend_->Execute(data, true);
  const double scale = 1.0 / static_cast<double>(size_);
  for (std::size_t i = 0; i < size_; ++i) data[i] *= scale;
}

}  // namespace emu::dsp
