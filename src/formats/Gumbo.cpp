#include "Gumbo.h"

namespace Gumbo {

Document::Document(QByteArrayView utf8)
{
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // the errors are of no use here; keeping them costs memory
    m_output.reset(gumbo_parse_with_options(&options, utf8.data(), size_t(utf8.size())));
}

void Document::Deleter::operator()(GumboOutput *output) const
{
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

} // namespace Gumbo
