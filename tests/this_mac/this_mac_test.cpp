#include "this_mac/this_mac.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace {

// A root folder with the firmware fields and /proc files given.
struct Root {
    testing_support::TempDir dir;
    void dmi(const std::string& field, const std::string& value) { put("sys/class/dmi/id/" + field, value + "\n"); }
    void put(const std::string& rel, const std::string& text) {
        const std::filesystem::path path = dir / rel;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
};

TEST(ThisMac, IdentityFromFirmwareAndProc) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> dmi;
        std::string cpuinfo, meminfo;
        this_mac::About about;
    } cases[] = {
        {"plain maker fields",
         {{"sys_vendor", "Dell Inc."},
          {"product_name", "XPS 13 9310"},
          {"product_sku", "0A08"},
          {"product_serial", "ABC123"}},
         "processor\t: 0\nmodel name\t: 11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n",
         "MemTotal:       16164844 kB\nMemFree: 1 kB\n",
         {"XPS 13 9310", "0A08", "11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz", "16 GB", "ABC123"}},
        {"name in the version field",
         {{"sys_vendor", "LENOVO"}, {"product_name", "20XW0055GE"}, {"product_version", "ThinkPad X1 Carbon Gen 9"}},
         "model name : AMD Ryzen 7\n",
         "MemTotal: 32000000 kB\n",
         {"ThinkPad X1 Carbon Gen 9", "20XW0055GE", "AMD Ryzen 7", "31 GB", ""}},
        {"one-word product gets its maker",
         {{"sys_vendor", "QEMU"}, {"product_name", "Standard"}, {"product_version", "pc-q35-7.2"}},
         "Model : Raspberry Pi 4 Model B\n",
         "MemTotal: 1900000 kB\n",
         {"QEMU Standard", "pc-q35-7.2", "Raspberry Pi 4 Model B", "2 GB", ""}},
        {"unfilled fields and nothing readable",
         {{"product_name", "To Be Filled By O.E.M."}, {"product_serial", "Not Specified"}},
         "",
         "",
         {"", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Root root;
        for (const auto& [field, value] : c.dmi)
            root.dmi(field, value);
        if (!c.cpuinfo.empty())
            root.put("proc/cpuinfo", c.cpuinfo);
        if (!c.meminfo.empty())
            root.put("proc/meminfo", c.meminfo);
        EXPECT_EQ(this_mac::read_about(root.dir.path()), c.about);
    }
}

TEST(ThisMac, UsedPercentNeverDividesByZero) {
    const struct {
        this_mac::Storage s;
        std::uint64_t used;
    } cases[] = {{{50, 200}, 75}, {{1, 3}, 67}, {{0, 0}, 100}, {{5, 0}, 0}, {{200, 200}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(this_mac::used_percent(c.s), c.used) << c.s.available << "/" << c.s.total;
}

TEST(ThisMac, AddressesWiredAndWirelessFirstThenByName) {
    std::vector<this_mac::Address> list = {{"en1", "10.0.0.2"},       {"bridge0", "10.0.1.1"}, {"en0", "192.168.1.5"},
                                           {"utun3", "10.8.0.1"},     {"en0", "192.168.1.6"},  {"wlp2s0", "10.0.2.3"},
                                           {"docker0", "172.17.0.1"}, {"eth0", "10.1.1.1"}};
    this_mac::order_ips(list);
    const std::vector<this_mac::Address> want = {
        {"en0", "192.168.1.5"}, {"en0", "192.168.1.6"},  {"en1", "10.0.0.2"},       {"eth0", "10.1.1.1"},
        {"wlp2s0", "10.0.2.3"}, {"bridge0", "10.0.1.1"}, {"docker0", "172.17.0.1"}, {"utun3", "10.8.0.1"}};
    EXPECT_EQ(list, want);
    // The machine's own list holds no loopback and no link-local address.
    for (const auto& [name, address] : this_mac::local_ips()) {
        EXPECT_NE(name, "lo");
        EXPECT_FALSE(address.starts_with("127.")) << address;
        EXPECT_FALSE(address.starts_with("169.254.")) << address;
    }
}

}  // namespace
