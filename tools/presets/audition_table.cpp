// Prints the factory library as a musician auditions it (tools/presets/audition.h): per preset its
// class, the largest offset of any held note, the held-note RMS, the level at the end of the hold
// (which decides the class) and the largest peak, the level it is
// matched by, and the change of the patch's level that brings it onto its class median. The
// levels written into make_factory_presets.cpp come from this table: one run over the library,
// every "change" added to that preset's level. The level is the last gain stage, after the rack,
// so the change moves that preset's output by exactly that much and nothing else.
//
//   audition_table MODULE_SO FACTORY_DIR [THREADS]
//
// Runs the instances under a scratch HOME (each one runs the full start-up, first-run installs
// included). Exits 1 when a preset could not be played.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "io/fxp.h"
#include "tools/presets/audition.h"
#include "tools/presets/preview_render.h"

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

// The loudest a levelled preset may peak at any audition key, with room for the levels' rounding.
constexpr double kPeakCeilingDb = -1.5;

std::vector<std::uint8_t> read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The change that puts a preset on its class median, held back where a louder take would peak
// above the ceiling.
double level_change_db(const Audition& a, double median_db) {
    return std::min(median_db - a.level_db, kPeakCeilingDb - to_db(a.worst_peak));
}

int run(const char* module_path, const fs::path& factory_dir, unsigned threads) {
    const fs::path scratch = fs::temp_directory_path() / ("velmorant-audition-" + std::to_string(::getpid()));
    for (const char* dir : {"home", "config", "cache"}) fs::create_directories(scratch / dir);
    ::setenv("HOME", (scratch / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);

    int status = 0;
    {
        PluginModule module(module_path);
        std::string error;
        Steinberg::IPluginFactory* factory = module.factory(&error);
        if (!factory) {
            std::fprintf(stderr, "audition_table: cannot load %s: %s\n", module_path, error.c_str());
            fs::remove_all(scratch);
            return 1;
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(factory_dir))
            if (entry.is_regular_file() && entry.path().extension() == ".vlmrt")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());

        std::vector<Audition> all(files.size());
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t i = next++; i < files.size(); i = next++) {
                const std::string path = fs::relative(files[i], factory_dir).string();
                const std::vector<std::uint8_t> bytes = read_all(files[i]);
                std::string why;
                const fxp::DecodedPreset decoded =
                    fxp::decode_preset_file(bytes.data(), bytes.data() + bytes.size(), &why);
                if (!decoded.valid) {
                    all[i].path = path;
                    all[i].failed = true;
                    continue;
                }
                all[i] = audition(factory, decoded.patch, path);
                for (NoteTake& t : all[i].takes) t.stereo = {}; // the table needs the figures only
            }
        };
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < std::max(1u, threads); ++t) pool.emplace_back(work);
        for (std::thread& t : pool) t.join();
        factory->release();

        const double sustained = median_level_db(all, false);
        const double percussive = median_level_db(all, true);
        std::printf("%-30s %-5s %4s %9s %8s %8s %8s %8s %8s %7s\n", "preset", "class", "key", "dc", "dc dB",
                    "rms dB", "end dB", "peak dB", "level", "change");
        for (const Audition& a : all) {
            if (a.failed) {
                std::printf("%-30s could not be played\n", a.path.c_str());
                status = 1;
                continue;
            }
            const NoteTake& ideal = a.ideal();
            std::printf("%-30s %-5s %4d %+9.5f %8.1f %8.1f %8.1f %8.1f %8.1f %+7.1f%s%s\n", a.path.c_str(),
                        a.percussive ? "perc" : "sust", ideal.key, a.worst_dc, to_db(std::fabs(a.worst_dc)),
                        to_db(ideal.held_rms), to_db(ideal.end_rms), to_db(a.worst_peak), a.level_db,
                        level_change_db(a, a.percussive ? percussive : sustained),
                        ideal.held_rms < 1e-3 ? "  SILENT AT ITS IDEAL NOTE" : "",
                        std::any_of(a.takes.begin(), a.takes.end(),
                                    [](const NoteTake& t) { return t.zero_cut_frame >= 0; })
                            ? "  CUT TO ZERO"
                            : "");
        }
        std::printf("median level: sustained %.1f dBFS RMS, percussive %.1f dBFS peak\n", sustained,
                    percussive);
    }
    fs::remove_all(scratch);
    return status;
}

} // namespace
} // namespace velmorant::ui

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: audition_table MODULE_SO FACTORY_DIR [THREADS]\n");
        return 2;
    }
    try {
        const unsigned threads = argc == 4 ? static_cast<unsigned>(std::atoi(argv[3])) : 8u;
        return velmorant::ui::run(argv[1], argv[2], threads);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "audition_table: %s\n", e.what());
        return 1;
    }
}
