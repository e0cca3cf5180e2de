// A driver made by one of the suite's libraries, found as the glue finds it: lib<name>.so in
// $LUMIVAR_DRIVER_DIR, else in the working directory.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "LidarDriverInterface.h"

class LoadedDriver {
public:
  explicit LoadedDriver(const std::string& library) {
    const char* dir = std::getenv("LUMIVAR_DRIVER_DIR");
    const std::string path = std::string(dir ? dir : ".") + "/lib" + library + ".so";
    // Never closed: clouds made inside the library may outlive the test's last call into it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      ADD_FAILURE() << dlerror();
      return;
    }
    auto create = reinterpret_cast<LumivarCreateDriverFn>(dlsym(handle, LUMIVAR_CREATE_DRIVER_SYMBOL));
    m_Destroy = reinterpret_cast<LumivarDestroyDriverFn>(dlsym(handle, LUMIVAR_DESTROY_DRIVER_SYMBOL));
    if (create && m_Destroy) m_Driver = create();
  }
  ~LoadedDriver() {
    if (m_Driver) m_Destroy(m_Driver);
  }
  LoadedDriver(const LoadedDriver&) = delete;
  LoadedDriver& operator=(const LoadedDriver&) = delete;

  ILidarDriver* operator->() const { return m_Driver; }
  ILidarDriver* get() const { return m_Driver; }
  explicit operator bool() const { return m_Driver != nullptr; }

private:
  LumivarDestroyDriverFn m_Destroy = nullptr;
  ILidarDriver* m_Driver = nullptr;
};
