#pragma once

// Second base of the program's one-instance classes. The constructor publishes
// the object, the destructor withdraws it; nothing is ever created on first use,
// so a caller that runs outside the object's lifetime reads null.
//
// The base pointer is kept and cast only when read: while the base is being
// built the derived object does not exist yet, so casting `this` to T there is
// undefined (the sanitizer build reports it).
template <typename T>
class Singleton
{
public:
    static T* instance() { return s_instance ? static_cast<T*>(s_instance) : nullptr; }

protected:
    Singleton() { s_instance = this; }
    ~Singleton()
    {
        if (s_instance == this)
            s_instance = nullptr;
    }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    static inline Singleton* s_instance = nullptr;
};
