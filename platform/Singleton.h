#pragma once

// Second base of the program's one-instance classes. The constructor publishes
// the object, the destructor withdraws it; nothing is ever created on first use,
// so a caller that runs outside the object's lifetime reads null.
template <typename T>
class Singleton
{
public:
    static T* instance() { return s_instance; }

protected:
    Singleton() { s_instance = static_cast<T*>(this); }
    ~Singleton()
    {
        if (s_instance == static_cast<T*>(this))
            s_instance = nullptr;
    }
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    static inline T* s_instance = nullptr;
};
