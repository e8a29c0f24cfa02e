// Site thumbnails into a 121 x 160 box (the box of an 800 x 1060 capture), for two JPEGs made by the
// run itself: an 800 x 1060 page capture and a 6000 x 4000 photograph. Measured in the same run:
//   thumbnail:     MakeThumbnailFromCopy (scaled decode, bilinear resample, centring on white)
//   scaled decode: libjpeg-turbo's own decode of the same file at the same scale (1/4 for the
//                  capture, 1/8 for the photograph) into one frame, the floor for any JPEG thumbnail
//   vips:          vips_thumbnail_buffer to 121 x 160, its pixels computed into memory (the library
//                  also decodes at a reduced scale, then shrinks with its own filters); one worker
//                  thread and no operation cache, as the shell makes one thumbnail at a time
//   memory:        the peak of the bytes allocated while one thumbnail is made (libjpeg's buffers
//                  included), over what was allocated before
// Goals: the thumbnail within 1.2x the scaled decode and faster than vips, for both pictures; extra
// memory at most twice the reduced frame plus the file. Every allocation of the process is counted
// (malloc is wrapped below), which costs each of the three contenders alike a few nanoseconds per
// allocation. Times are the CPU time of the whole process (vips works on a thread of its own), which a
// machine busy with other work disturbs far less than the time on the clock. The figures and verdicts
// are printed at the end; with --benchmark_repetitions they are taken from the medians.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <vips/vips.h>
#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "bench_main.h"

#include <atomic>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "snapshot/thumb.h"

// ---------------------------------------------------------------------------------------------------
// Allocation counting: the process's malloc family, wrapped around glibc's own, keeps the bytes in
// use and their peak.

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<long long> g_in_use{0};
std::atomic<long long> g_peak{0};

void counted(long long delta) {
    const long long now = g_in_use.fetch_add(delta, std::memory_order_relaxed) + delta;
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void* track(void* block) {
    if (block) counted(static_cast<long long>(malloc_usable_size(block)));
    return block;
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
    return track(__libc_malloc(size));
}

void* calloc(size_t count, size_t size) noexcept {
    return track(__libc_calloc(count, size));
}

void* realloc(void* block, size_t size) noexcept {
    const auto before = static_cast<long long>(block ? malloc_usable_size(block) : 0);
    void* moved = __libc_realloc(block, size);
    if (moved) {
        counted(static_cast<long long>(malloc_usable_size(moved)) - before);
    } else if (size == 0) {
        counted(-before);  // realloc(block, 0) frees the block
    }
    return moved;
}

void free(void* block) noexcept {
    if (block) counted(-static_cast<long long>(malloc_usable_size(block)));
    __libc_free(block);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    void* block = track(__libc_memalign(alignment, size));
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    return track(__libc_memalign(alignment, size));
}

void* memalign(size_t alignment, size_t size) noexcept {
    return track(__libc_memalign(alignment, size));
}

}  // extern "C"

namespace {

using tn::Bitmap24;
using tn::Rgb;

constexpr int kBoxWidth = 121;
constexpr int kBoxHeight = 160;

struct Picture {
    std::string name;
    std::string bytes;  // the JPEG file
    tn::JpegImage image;
    int scale = 1;  // the decode scale MakeThumbnail chooses for the box
    int reduced_width = 0;
    int reduced_height = 0;
};

std::uint8_t clampByte(double v) {
    return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

// A page as the capture browser draws it: a white page with a coloured header, lines of dark "text",
// a picture block and a side column.
Bitmap24 pageCapture() {
    Bitmap24 b(800, 1060);
    b.fill(Rgb{255, 255, 255});
    for (int y = 0; y < 1060; ++y) {
        for (int x = 0; x < 800; ++x) {
            Rgb c{255, 255, 255};
            if (y < 90) {
                c = Rgb{30, static_cast<std::uint8_t>(90 + x / 10), 200};
            } else if (x > 600) {
                c = Rgb{235, 240, 250};
            } else if (y > 120 && y < 420 && x > 40 && x < 560) {
                c = Rgb{clampByte(128 + 100 * std::sin(x / 37.0)), clampByte(128 + 90 * std::cos(y / 23.0)),
                        clampByte((x + y) / 6.0)};
            } else if (y > 440 && (y - 440) % 22 < 12 && x > 40 && x < 40 + 520 - (y * 7) % 180 &&
                       (x / 7) % 9 != 0) {
                c = Rgb{20, 20, 30};
            }
            b.setPixel(x, y, c);
        }
    }
    return b;
}

// A photograph: smooth light and shade with fine texture and noise all over.
Bitmap24 photograph() {
    constexpr int w = 6000;
    constexpr int h = 4000;
    Bitmap24 b(w, h);
    std::uint32_t noise = 2463534242u;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.row(y);
        for (int x = 0; x < w; ++x, p += 3) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const double n = static_cast<double>(noise % 21) - 10.0;
            const double sky = 1.0 - static_cast<double>(y) / h;
            const double hills = 0.5 + 0.5 * std::sin(x / 450.0 + std::sin(y / 700.0) * 2.0);
            const double texture = 12.0 * std::sin(x / 3.1) * std::cos(y / 4.3);
            p[0] = clampByte(90 + 140 * sky + texture + n);    // blue
            p[1] = clampByte(60 + 120 * hills + texture + n);  // green
            p[2] = clampByte(40 + 100 * (1 - hills) * sky + n);
        }
    }
    return b;
}

Picture makePicture(const std::string& name, const Bitmap24& bitmap) {
    Picture p;
    p.name = name;
    std::string error;
    p.bytes = tn::EncodeJpeg(bitmap, &error);
    p.image = tn::JpegImage::fromBytes(p.bytes, &error);
    if (p.image.empty()) throw std::runtime_error("cannot make the " + name + ": " + error);
    tn::JpegImage probe = p.image;
    Bitmap24 target;
    if (!tn::MakeThumbnail(probe, kBoxWidth, kBoxHeight, Rgb{255, 255, 255}, target, &error))
        throw std::runtime_error("cannot make a thumbnail of the " + name + ": " + error);
    p.scale = probe.scale();
    p.reduced_width = probe.width();
    p.reduced_height = probe.height();
    return p;
}

const Picture& picture(const std::string& name) {
    static std::map<std::string, Picture> pictures;
    auto it = pictures.find(name);
    if (it == pictures.end())
        it =
            pictures.emplace(name, makePicture(name, name == "capture" ? pageCapture() : photograph())).first;
    return it->second;
}

// libjpeg-turbo's own scaled decode into one frame, with the same output layout as the thumbnail's
// decode, and errors ending the run.
struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void failDecode(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1);
}

bool scaledDecode(const std::string& bytes, int scale, std::vector<std::uint8_t>& frame) {
    jpeg_decompress_struct info{};
    Errors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = failDecode;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(scale);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    const std::size_t row = static_cast<std::size_t>(info.output_width) * 3;
    frame.resize(row * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - info.output_scanline);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = frame.data() + (info.output_scanline + i) * row;
        jpeg_read_scanlines(&info, rows, count);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

void BM_Thumbnail(benchmark::State& state, const char* name) {
    const Picture& p = picture(name);
    for (auto _ : state) {
        Bitmap24 target;
        if (!tn::MakeThumbnailFromCopy(p.image, kBoxWidth, kBoxHeight, Rgb{255, 255, 255}, target))
            state.SkipWithError("thumbnail failed");
        benchmark::DoNotOptimize(target.row0());
    }
}

void BM_ScaledDecode(benchmark::State& state, const char* name) {
    const Picture& p = picture(name);
    for (auto _ : state) {
        std::vector<std::uint8_t> frame;
        if (!scaledDecode(p.bytes, p.scale, frame)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(frame.data());
    }
}

// Returns the bytes vips computed, or 0 on failure.
std::size_t vipsThumbnail(const Picture& p) {
    VipsImage* out = nullptr;
    if (vips_thumbnail_buffer(const_cast<char*>(p.bytes.data()), p.bytes.size(), &out, kBoxWidth, "height",
                              kBoxHeight, nullptr) != 0) {
        vips_error_clear();
        return 0;
    }
    std::size_t size = 0;
    void* pixels = vips_image_write_to_memory(out, &size);
    g_free(pixels);
    g_object_unref(out);
    return pixels ? size : 0;
}

void BM_Vips(benchmark::State& state, const char* name) {
    const Picture& p = picture(name);
    for (auto _ : state) {
        if (vipsThumbnail(p) == 0) state.SkipWithError("vips failed");
    }
}

BENCHMARK_CAPTURE(BM_Thumbnail, capture, "capture")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ScaledDecode, capture, "capture")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_Vips, capture, "capture")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_Thumbnail, photo, "photo")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_ScaledDecode, photo, "photo")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_Vips, photo, "photo")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The peak of the bytes in use while make() runs, over those in use before it.
template <typename Make>
long long peakExtraBytes(Make make) {
    const long long before = g_in_use.load();
    g_peak.store(before);
    make();
    return g_peak.load() - before;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool repeated = run.repetitions > 1;
            if (run.error_occurred) continue;
            if (repeated ? (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                         : run.run_type == Run::RT_Iteration) {
                times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\n%-8s %-28s %12s %12s %8s %10s\n", "picture", "comparison", "ours CPU ms",
                    "base CPU ms", "ratio", "goal");
        for (const char* name : {"capture", "photo"}) {
            line(name, "thumbnail / scaled decode", "BM_Thumbnail", "BM_ScaledDecode", 1.2, false);
            line(name, "thumbnail / vips", "BM_Thumbnail", "BM_Vips", 1.0, true);
        }
        std::printf("\n%-8s %8s %10s %10s %14s %12s %12s %10s\n", "picture", "scale", "frame KB", "file KB",
                    "budget KB", "ours KB", "vips KB", "goal");
        for (const char* name : {"capture", "photo"}) {
            const Picture& p = picture(name);
            const long long frame = 3LL * p.reduced_width * p.reduced_height;
            const auto file = static_cast<long long>(p.bytes.size());
            const long long budget = 2 * frame + file;
            const long long ours = peakExtraBytes([&] {
                Bitmap24 target;
                tn::MakeThumbnailFromCopy(p.image, kBoxWidth, kBoxHeight, Rgb{255, 255, 255}, target);
            });
            const long long theirs = peakExtraBytes([&] { vipsThumbnail(p); });
            std::printf("%-8s %6d:1 %10lld %10lld %14lld %12lld %12lld %10s\n", name, p.scale, frame / 1024,
                        file / 1024, budget / 1024, ours / 1024, theirs / 1024,
                        ours <= budget ? "met" : "not met");
        }
    }

private:
    void line(const std::string& picture_name, const char* what, const std::string& measured,
              const std::string& baseline, double goal, bool strictly) const {
        const auto m = times_.find(measured + "/" + picture_name);
        const auto b = times_.find(baseline + "/" + picture_name);
        if (m == times_.end() || b == times_.end()) return;
        const double ratio = m->second / b->second;
        const bool met = strictly ? ratio < goal : ratio <= goal;
        std::printf("%-8s %-28s %12.3f %12.3f %7.2fx %4s%.1fx %s\n", picture_name.c_str(), what, m->second,
                    b->second, ratio, strictly ? "<" : "<=", goal, met ? "met" : "not met");
    }

    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "vips cannot start\n");
        return 1;
    }
    // One thumbnail at a time on one thread, computed afresh each time, as the shell makes them.
    vips_cache_set_max(0);
    vips_concurrency_set(1);
    RatioReporter reporter;
    const int status = tn::bench::runBenchmarks(argc, argv, "tn-thumbnail-bench", reporter,
                                                [&] { reporter.printSummary(); });
    vips_shutdown();
    return status;
}
