// A table of descriptions that an encoder refuses: each row changes a valid
// sample, and the encoder's DescriptionError must name the fault.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "authoring/description_error.h"

namespace Tavora::Authoring {

template <class Desc>
struct Refusal {
    const char* label;
    std::function<void(Desc&)> change;
    const char* message;  // part of the message
};

template <class Desc, std::size_t N, class Encode>
void ExpectRefusals(const Desc& sample, const Refusal<Desc> (&table)[N], Encode encode) {
    for (const Refusal<Desc>& r : table) {
        SCOPED_TRACE(r.label);
        Desc d = sample;
        r.change(d);
        try {
            encode(d);
            ADD_FAILURE() << "accepted";
        } catch (const DescriptionError& e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace Tavora::Authoring
