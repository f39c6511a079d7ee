#pragma once
// The configuration of a private test bus: it activates only the services
// copied into a folder of its own, never what the machine has installed
// (a desktop portal, a keyring), so the same test passes on a bare server
// and on a desktop. tests/support/bus-config.sh writes the same file for
// the shell.
//
//   const std::string conf = write_bus_config(home + "/session-bus", "session", kDesktopServices);
//   bus.start("dbus-daemon", {"--config-file=" + conf, "--nofork", "--print-address=1"});

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <system_error>

namespace testing_support {

// Services that tests start through the bus: dconf for GSettings, and
// Evolution Data Server for calendars, reminders and contacts.
inline constexpr std::initializer_list<const char*> kDesktopServices = {
    "ca.desrt.dconf",
    "org.gnome.evolution.dataserver.Sources5",
    "org.gnome.evolution.dataserver.Calendar8",
    "org.gnome.evolution.dataserver.AddressBook10",
    "org.gnome.evolution.dataserver.UserPrompter0",
};

// Where a bus's activatable services are installed on the machine.
inline constexpr std::initializer_list<const char*> kSystemServiceDirs = {"/usr/share/dbus-1/services",
                                                                          "/usr/local/share/dbus-1/services"};

// Writes `folder`/bus.conf for a bus of `type` ("session" or "system")
// whose only service folder is `folder`/services, holding the machine's
// files of `services` that exist. The configuration's path.
inline std::string write_bus_config(const std::filesystem::path& folder, const char* type,
                                    std::initializer_list<const char*> services) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path service_dir = folder / "services";
    fs::create_directories(service_dir, ec);
    for (const char* name : services)
        for (const char* dir : kSystemServiceDirs) {
            const fs::path file = fs::path(dir) / (std::string(name) + ".service");
            if (fs::exists(file, ec)) {
                fs::copy_file(file, service_dir / file.filename(), fs::copy_options::overwrite_existing, ec);
                break;
            }
        }
    // An abstract socket: nothing on disk that a bus killed with its test
    // leaves behind. Named after this process and the folder.
    const std::string socket = "tolvane-test-bus-" + std::to_string(::getpid()) + "-" +
                               std::to_string(std::hash<std::string>{}(fs::absolute(folder, ec).native()));
    const fs::path conf = folder / "bus.conf";
    std::ofstream out(conf);
    out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>"
        << type
        << "</type>\n"
           "  <keep_umask/>\n"
           "  <listen>unix:abstract="
        << socket
        << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <servicedir>"
        << service_dir.native()
        << "</servicedir>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "  <limit name=\"service_start_timeout\">120000</limit>\n"
           "  <limit name=\"max_replies_per_connection\">50000</limit>\n"
           "  <limit name=\"max_match_rules_per_connection\">50000</limit>\n"
           "</busconfig>\n";
    return conf.native();
}

}  // namespace testing_support
