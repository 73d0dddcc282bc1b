// The preset list of the community client: the query shown, its pages, the tag list and the
// automatic re-fetch while a preset is still being processed.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "community/community.h"
#include "community/json_read.h"
#include "community/sign_in_answer.h"
#include "community/text_encoding.h"

namespace velmorant::community {
namespace {

constexpr std::size_t kPresetsAnswerMax = 1048576;
constexpr std::size_t kTagsAnswerMax = 65536;
constexpr std::size_t kTagsMax = 20;
constexpr double kProcessingRefetchS = 4;

const char* sort_value(Feed feed) {
    switch (feed) {
    case Feed::trending:
        return "trending";
    case Feed::top:
        return "top";
    case Feed::newest:
    case Feed::favorites:
    case Feed::my_presets:
    case Feed::my_library:
        break;
    }
    return "new";
}

bool guest_feed(Feed feed) {
    return feed == Feed::trending || feed == Feed::top;
}

} // namespace

// Asking again for the query already shown changes nothing, so its loaded pages stay. Otherwise
// the members are set before refresh, because fetch builds its request from them.
void Community::show(const Query& query) {
    if (shown && query == Query{feed, search, tag, creator, folder}) return;
    feed = query.feed;
    search = query.search;
    tag = query.tag;
    creator = query.creator;
    folder = query.folder;
    shown = true;
    refresh();
}

// Starts the list over. The new epoch makes page answers still on their way stale even when no
// fetch follows, and replacing list invalidates every Card pointer taken from it.
void Community::refresh() {
    ++list_epoch;
    shown = true;
    list = List{};
    auto_fetch_at = 0;
    if (session_token.empty() || (guest && !guest_feed(feed))) {
        // fetch raises generation itself; this path sends nothing, so it is raised here and the
        // empty list counts as loaded.
        ++generation;
        list.loaded = true;
        return;
    }
    fetch(0);
    // An empty tag list is the signal to ask again, so clearing tags elsewhere is enough to have
    // them reloaded here.
    if (tags.empty()) fetch_tags();
}

void Community::fetch_tags() {
    call(false, "tags", "", "", kTagsAnswerMax,
         [this](int, const std::string& body, const std::string& message) {
             if (!message.empty()) return;
             const std::unique_ptr<JsonValue> doc = parse_guard(body.data(), body.size());
             const JsonValue* names = json_member(doc.get(), "tags");
             tags.clear();
             if (!names || names->type != JsonValue::Type::array) return;
             // The limit counts entries looked at, not entries kept: of 25 names with 3 unusable
             // ones among the first 20, 17 are kept and the last 5 are not considered.
             const std::size_t looked_at = std::min(names->items.size(), kTagsMax);
             for (std::size_t i = 0; i < looked_at; ++i) {
                 const JsonValue& name = names->items[i];
                 if (name.type == JsonValue::Type::string && name.text.size() <= kTagMax)
                     tags.push_back(name.text);
             }
         });
}

void Community::fetch(int page) {
    std::string query = "&page=" + std::to_string(page) + "&sort=" + sort_value(feed);
    if (feed == Feed::favorites) query += "&favorites=1";
    if (feed == Feed::my_presets && !user.empty()) query += "&creator=" + percent_encode(user);
    if (feed == Feed::my_library) {
        query += "&library=1";
        if (!folder.empty()) query += "&folder=" + percent_encode(folder);
    }
    if (!search.empty()) query += "&q=" + percent_encode(search);
    if (!tag.empty()) query += "&tag=" + percent_encode(tag);
    if (!creator.empty() && feed != Feed::my_presets) query += "&creator=" + percent_encode(creator);

    list.loading = true;
    list.message.clear();
    ++generation;
    // The callback holds the epoch of its own request. If refresh or another fetch raises the
    // count from 9 to 10 first, the answer for 9 is dropped before it can touch loading or the
    // cards of the newer list.
    const int epoch = ++list_epoch;
    call(false, "presets", query, "", kPresetsAnswerMax,
         [this, page, epoch](int, const std::string& body, const std::string& message) {
             if (list_epoch != epoch) return;
             take_presets(page, body, message);
         });
}

void Community::take_presets(int page, const std::string& body, const std::string& message) {
    list.loading = false;
    list.loaded = true;
    if (!message.empty()) {
        list.message = message; // the cards stay, so the same page can be asked for again
        return;
    }
    List answer;
    if (!parse_list(body, &answer)) {
        list.message = kUnreadableAnswerMessage;
        return;
    }

    if (page == 0) list.cards.clear();
    // A card whose id is already listed is skipped and the earlier one stays, so 20 cards and a
    // page of 20 with 2 repeats give 38. The size before the loop shows whether the page added
    // anything.
    const std::size_t before = list.cards.size();
    for (Card& card : answer.cards)
        if (!find(card.id)) list.cards.push_back(std::move(card));
    // Two values of -1 leave the earlier counts alone; if either is present, all four are replaced
    // together.
    if (answer.private_used != -1 || answer.public_used != -1) {
        list.private_used = answer.private_used;
        list.private_max = answer.private_max;
        list.public_used = answer.public_used;
        list.public_max = answer.public_max;
    }
    list.folders = std::move(answer.folders);
    // A later page that brings nothing new ends the paging: a service that always says "more"
    // would otherwise keep LOAD MORE and every step past the last card fetching for ever.
    list.more = answer.more && (page == 0 || list.cards.size() > before);
    list.page = page;

    apply_landed();

    // Zero means no fetch is due. The scan covers the cards of all loaded pages, and one still
    // processing at now = 100 sets the time to 104.
    auto_fetch_at = 0;
    const bool processing = std::any_of(list.cards.begin(), list.cards.end(),
                                        [](const Card& card) { return card.state == "processing"; });
    if (processing) auto_fetch_at = now + kProcessingRefetchS;
}

void Community::load_more() {
    if (!list.loading && list.more) fetch(list.page + 1);
}

const Card* Community::find(std::int64_t id) const {
    for (const Card& card : list.cards)
        if (card.id == id) return &card;
    return nullptr;
}

// Remembers a like or favorite that was answered while a page is on its way, since that page may
// have been put together before the change and would show the old state. Records of other epochs
// go, and so does an older one of the same kind for the same id, so the last change wins.
void Community::keep_landed(Landed landed) {
    if (!list.loading) return; // the cards shown already took it
    std::erase_if(landed_, [&](const Landed& old) {
        return old.list_epoch != list_epoch || (old.id == landed.id && old.like == landed.like);
    });
    landed_.push_back(landed);
}

void Community::apply_landed() {
    for (const Landed& landed : landed_) {
        if (landed.list_epoch != list_epoch) continue; // a later reload was sent after it landed
        Card* const card = open_card(landed.id);
        if (!card) continue;
        if (!landed.like) {
            card->favorited = landed.value;
            continue;
        }
        card->liked = landed.value;
        if (landed.likes >= 0) card->likes = landed.likes;
    }
    landed_.clear();
}

Card* Community::open_card(std::int64_t id) {
    for (Card& card : list.cards)
        if (card.id == id) return &card;
    return nullptr;
}

} // namespace velmorant::community
