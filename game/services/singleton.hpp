// The lazy singleton base of every data manager and of most game modules. Everything runs on the
// main thread, so there is no lock; an instance lives from first use to the end of the process.
#pragma once

#include <memory>

template <class T>
class Mod_单例模式 {
  public:
    // Creates the one instance with its parameterless constructor on first use.
    static T& GetInstance() {
        if (!instance) instance = std::make_unique<T>();
        return *instance;
    }
    // The instance when one was made, else null (creates nothing).
    static T* Existing() { return instance.get(); }

  protected:
    Mod_单例模式() = default;

  private:
    inline static std::unique_ptr<T> instance;
};
