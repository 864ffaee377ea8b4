// A shared library loaded at run time, the first time a program needs it,
// rather than linked: a run that never needs it never maps it. It stays
// loaded for the run (RTLD_NODELETE), so a function once looked up stays
// good. Header only: every part of the programs that loads one includes it.
#pragma once
#include <dlfcn.h>

#include <string>

namespace foliant::common {

class SharedLibrary {
 public:
  explicit SharedLibrary(const char* soname)
      : soname_(soname), handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
    if (handle_) return;
    const char* why = dlerror();
    load_error_ = why ? why : soname_ + ": cannot be loaded";
  }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // The loader's words when it could not be loaded ("" when it was).
  const std::string& load_error() const { return load_error_; }
  const std::string& soname() const { return soname_; }

  // Looks up `symbol` as a function of the type of `function`; false (and
  // `function` null) when the library is not loaded or lacks it.
  template <typename F>
  bool Bind(F& function, const char* symbol) const {
    function = handle_ ? reinterpret_cast<F>(dlsym(handle_, symbol)) : nullptr;
    return function != nullptr;
  }

 private:
  std::string soname_;
  void* handle_;
  std::string load_error_;
};

}  // namespace foliant::common
