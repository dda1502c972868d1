// Weak references to scene objects and components. A parent owns its children and an object owns
// its components; everything else holds a Handle, which reads as empty once its target is freed.
#pragma once

#include <memory>

namespace engine {

// Base of everything a Handle can point at: carries the shared flag that the destructor clears.
class Object {
  public:
    Object() = default;
    Object(const Object&) : Object() {}  // a copy is a new object with its own alive flag
    // An assignment keeps each side's own flag: nothing to copy, so self-assignment is harmless.
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() { *alive_ = false; }

    const std::shared_ptr<const bool>& aliveToken() const { return token_; }  // true until freed

  private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<const bool> token_ = alive_;
};

// A weak handle: get() is the target, or nullptr once the target has been freed.
template <class T>
class Handle {
  public:
    Handle() = default;
    Handle(T* target)  // NOLINT(google-explicit-constructor): a handle stands in for a pointer
        : ptr_(target), token_(target ? static_cast<const Object*>(target)->aliveToken() : nullptr) {}

    T* get() const { return token_ && *token_ ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    void reset() { *this = Handle(); }

    // Two handles are equal when they were made from the same target (alive or not).
    friend bool operator==(const Handle& a, const Handle& b) {
        return a.ptr_ == b.ptr_ && a.token_ == b.token_;
    }

  private:
    T* ptr_ = nullptr;
    std::shared_ptr<const bool> token_;
};

}  // namespace engine
