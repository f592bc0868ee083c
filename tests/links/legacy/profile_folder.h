/*
 * Points XDG_CONFIG_HOME at a temporary directory of its own, where map() loads, changes and saves
 * the ports profile; the destructor removes the directory but leaves the variable set.
 */
#pragma once
// A private ports profile per test: COMn mapped to a pseudo-terminal with its line entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/winapi/profile.h"

class ProfileFolder {
 public:
  ProfileFolder() {
    // The process id separates test runs going on side by side, the counter separates objects
    // within one process.
    dir_ = std::filesystem::temp_directory_path() /
           ("tessaly-legacy-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::remove_all(dir_);
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  ~ProfileFolder() { std::filesystem::remove_all(dir_); }
  void map(int port, const std::string& device, const std::optional<std::string>& entry) {
    // Loading first keeps the ports that earlier calls mapped.
    auto ini = tessaly::winapi::IniFile::load(tessaly::winapi::portsProfilePath());
    ini.set("Devices", "COM" + std::to_string(port), device);
    if (entry) ini.set("Ports", "COM" + std::to_string(port) + ":", *entry);
    std::filesystem::create_directories(tessaly::winapi::portsProfilePath().parent_path());
    ASSERT_TRUE(ini.saveAtomically(tessaly::winapi::portsProfilePath()));
  }

 private:
  static inline int counter_ = 0;
  std::filesystem::path dir_;
};
