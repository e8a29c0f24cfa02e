/*
 * Keeps both byte forms of a URL as members, so the views forms() returns stay valid while this
 * object lives.
 */
#include "websites/qt/url_forms.h"

namespace tn {

namespace {
std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}
}  // namespace

UrlForms::UrlForms(const QUrl& url) : encoded_(url.toEncoded()), readable_(url.toString().toUtf8()) {}

AddressForms UrlForms::forms() const {
    return {view(encoded_), view(readable_)};
}

}  // namespace tn
