#pragma once
// The clipboard as the routing page's settings transfer uses it: a plain text in, a text out.
#include <QString>

namespace vornak {

class RoutingShareClipboard {
public:
    virtual ~RoutingShareClipboard() = default;
    // Puts the text on the clipboard as plain text; throws when it cannot.
    virtual void copy(const QString& text) = 0;
    // The clipboard's text; "" when it holds none or cannot be read.
    virtual QString read() = 0;

    // The system clipboard of the running interface.
    static RoutingShareClipboard& system();
};

}  // namespace vornak
