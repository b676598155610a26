#pragma once
// The numbers of the VPN commands issued lately, so a failed backend request can tell which VPN
// commands ran while it was under way.
#include <QList>

namespace vornak {

class VpnCommandLog {
public:
    static VpnCommandLog& instance();

    // Records a command number; the same number twice in a row counts once.
    void record(int number);
    int count() const { return count_; }
    // The last recorded number, 0 when none.
    int last() const { return recent_.isEmpty() ? 0 : recent_.last(); }
    // The numbers recorded after `earlierCount` was taken (at most the 16 held).
    QList<int> commandsSince(int earlierCount) const;
    void clear();

private:
    int count_ = 0;
    QList<int> recent_;
};

}  // namespace vornak
