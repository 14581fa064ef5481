#pragma once

#include <string_view>

#include "readers/reader.h"

namespace velmora {

// Plain text is its own extracted text: the result views the input, line ends and all.
class PlainTextReader final : public Reader {
public:
    ExtractedText extract(std::string_view text) const override;
};

}  // namespace velmora
