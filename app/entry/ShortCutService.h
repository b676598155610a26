#pragma once
// The app's keyboard shortcuts service. The desktop shell has no global hot keys to register, so
// its start has nothing to do; it is made while the home shell is mounted, as the start list asks.
namespace vornak {

class ShortCutService {
public:
    static ShortCutService& instance();
    void start() {}
};

}  // namespace vornak
