/*
 * Turns a fault plan written as text into GpibPlanItem records. parse_gpib_plan() cuts the text
 * into items, and parse_item() cuts an item at its colons and picks the form by whether the head
 * holds an '@'. Nothing here touches the simulator's state, so a caller can parse first and apply
 * a plan only when all of it was read.
 */
#include "gpibsim_config.h"

#include "gpibsim_control.h"
#include "whole_number.h"

namespace {

const struct {
    const char *name;
    int fault;
} fault_names[] = {{"silence", GPIBSIM_FAULT_SILENCE},
                   {"garbage", GPIBSIM_FAULT_GARBAGE},
                   {"long", GPIBSIM_FAULT_LONG},
                   {"short", GPIBSIM_FAULT_SHORT}};

const char *const calls[] = {"ibdev", "ibonl", "ibpad", "ibeos", "ibconfig", "ibwrt", "ibrd"};

bool parse_int(const std::string &text, long lo, long hi, int &out) {
    return parse_whole_number(text, lo, hi, out);
}

// Keeps empty fields and returns at least one part even for empty text, which is why parse_item()
// may use parts[0] unchecked.
std::vector<std::string> split(const std::string &text, const char *seps) {
    std::vector<std::string> out;
    size_t start = 0;
    // The <= lets a trailing separator yield a last empty part: "ibrd:" has size 5, start becomes
    // 5 after the colon, and "" is added.
    while (start <= text.size()) {
        size_t at = text.find_first_of(seps, start);
        if (at == std::string::npos)
            at = text.size();
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return out;
}

bool parse_item(const std::string &item, GpibPlanItem &out) {
    if (item == "stale-iberr") {
        out = GpibPlanItem{};
        return true;
    }
    std::vector<std::string> parts = split(item, ":");
    const std::string &head = parts[0];
    size_t at = head.find('@');
    if (at != std::string::npos) {
        if (parts.size() > 2)
            return false;
        out = GpibPlanItem{};
        out.kind = GpibPlanItem::instrument_fault;
        // -1 marks a KIND that matched no name; the faults in the table are all above 0.
        out.fault = -1;
        for (const auto &f : fault_names)
            if (head.substr(0, at) == f.name)
                out.fault = f.fault;
        return out.fault >= 0 && parse_int(head.substr(at + 1), 0, 30, out.address) &&
               (parts.size() < 2 || parse_int(parts[1], -1, 1000000000, out.count));
    }
    if (parts.size() > 3)
        return false;
    out = GpibPlanItem{};
    out.kind = GpibPlanItem::call_failure;
    for (const char *c : calls)
        if (head == c)
            out.call = c;
    // "ibrd:1:3" gives count 1 and skip 3; parts left out keep the defaults 1 and 0.
    return !out.call.empty() &&
           (parts.size() < 2 || parse_int(parts[1], -1, 1000000000, out.count)) &&
           (parts.size() < 3 || parse_int(parts[2], 0, 1000000000, out.skip));
}

} // namespace

bool parse_gpib_plan(const std::string &text, std::vector<GpibPlanItem> &items,
                     std::string &error) {
    items.clear();
    for (const std::string &item : split(text, ", \t\n")) {
        // Separators in a row, as in "a, b", produce empty items. Skipping them also makes an
        // empty text a valid plan with no items.
        if (item.empty())
            continue;
        GpibPlanItem parsed;
        if (!parse_item(item, parsed)) {
            error = item;
            // Items read before the bad one are dropped too, so a caller that loops over the list
            // after a failure applies nothing.
            items.clear();
            return false;
        }
        items.push_back(parsed);
    }
    return true;
}
