// Coming back to the Disk Usage window with a long Duplicates list: how long
// the activation holds the main thread, and how long until the list has
// followed the files another program removed meanwhile. Offscreen unless a
// display is given.
//
// usage: disk-usage-follow-bench [FILES [ROUNDS]]   (20000 files in sets of two, 5 rounds)
// Prints what the looking costs alone, then one line a round:
// "activation MS followed MS lines N measured_trash M": the time the
// activation held the main thread, the time until the list had followed,
// the list's lines and the measurements of the Trash it started.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "disk_usage/window_ui.h"

namespace {

cleanup::Found found(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    cleanup::Found f;
    f.path = path;
    f.bytes = f.frees = static_cast<std::uint64_t>(st.st_size);
    f.modified = st.st_mtime;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    return f;
}

// Runs the event loop until `done` or 60 s; the milliseconds it took.
template <typename Done>
double run_until(Done done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::max(4, std::atoi(argv[1])) / 2 * 2 : 20'000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (!std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    std::string dir = (std::filesystem::temp_directory_path() / "du-follow-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    std::filesystem::create_directories(dir + "/Trash/files");
    std::ofstream(dir + "/Trash/files/old") << "old";
    std::vector<cleanup::Copies> sets;
    for (int i = 0; i < files; i += 2) {
        cleanup::Copies set;
        for (int k = 0; k < 2; ++k) {
            const std::string path = dir + "/copy" + std::to_string(i + k);
            std::ofstream(path) << "copy" << i;
            set.files.push_back(found(path));
        }
        set.size = set.files[0].bytes;
        set.freeable = set.files[1].frees;
        sets.push_back(std::move(set));
    }

    disk_usage::DiskUsage::Ports ports;
    ports.volumes = [&] { return std::vector<disk_usage::Volume>{{"Bench", dir, 1'000'000'000, 1'000'000}}; };
    ports.index = cleanup::Index{};
    ports.roots = [&] { return std::make_pair(dir, dir); };
    ports.trash_folders = [&] { return std::vector<std::string>{dir + "/Trash"}; };
    disk_usage::Window window(std::move(ports));
    window.resize(1080, 720);
    window.show();
    auto& clean = *window.model().clean;
    clean.copies = std::move(sets);
    clean.open_list(disk_usage::clean::List::Copies);
    clean.find_trash();
    run_until([&] { return clean.trash_state == disk_usage::clean::Clean::TrashState::Measured; });

    std::printf("%d files listed in %d sets\n", files, files / 2);
    {
        // What the worker does on each activation, timed alone.
        QElapsedTimer t;
        t.start();
        const auto listed = clean.listed();
        const double copied = static_cast<double>(t.nsecsElapsed()) / 1e6;
        t.restart();
        std::size_t there = 0;
        for (const auto& item : listed)
            there += disk_usage::clean::still_there(item) ? 1 : 0;
        std::printf("copying the list %.2f ms, looking at its %zu items %.2f ms\n", copied, there,
                    static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    for (int round = 0; round < rounds; ++round) {
        // Another program removes one copy of a set; the set leaves the list.
        std::filesystem::remove(dir + "/copy" + std::to_string(round * 2 + 1));
        const std::size_t before = clean.lines().size();
        const auto measured = clean.trash_measurements;
        QElapsedTimer t;
        t.start();
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&window, &activate);
        const double held = static_cast<double>(t.nsecsElapsed()) / 1e6;
        run_until([&] { return clean.lines().size() < before; });
        const double followed = static_cast<double>(t.nsecsElapsed()) / 1e6;
        std::printf("activation %.2f ms followed %.1f ms lines %zu measured_trash %llu\n", held, followed,
                    clean.lines().size(), static_cast<unsigned long long>(clean.trash_measurements - measured));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
