#pragma once

#include <QByteArray>
#include <QUrl>

#include "websites/navigation_rule.h"

namespace tn {

// The two forms of an engine's URL that the navigation rule decides on: toEncoded() as the browser
// sends it, toString() as a person reads it (UTF-8). Holds the bytes the forms point into.
class UrlForms {
public:
    explicit UrlForms(const QUrl& url);
    AddressForms forms() const;

private:
    QByteArray encoded_;
    QByteArray readable_;
};

}  // namespace tn
