// Calls through the independent C statement's function tables: a host built in C reaches our
// objects slot by slot, and our code reaches a host's C objects slot by slot. A method declared
// out of order answers the wrong call here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vst3/event_list.h"
#include "vst3/memory_stream.h"
#include "vst3/plugin_factory.h"
#include "vst3/plugin_view.h"
#include "vst3/single_component_effect.h"
#include "vst3/ustring.h"

#include "travesty/audio_processor.h"
#include "travesty/base.h"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/edit_controller.h"
#include "travesty/events.h"
#include "travesty/factory.h"
#include "travesty/host.h"
#include "travesty/message.h"
#include "travesty/unit.h"
#include "travesty/view.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The function table a C caller sees behind an interface pointer.
template <class Table> Table* table(void* face) {
    // An interface pointer is the address of an object whose first word points to its function
    // table, so two reads reach the table. Nothing checks Table: the caller must pick the one that
    // matches the interface this face was obtained for, because another base of the same object
    // has another table.
    return *static_cast<Table**>(face);
}

template <class I, class Object> void* face_of(Object* object) {
    void* face = nullptr;
    // Asking by I's id returns the address of that base inside the object, which is what table
    // needs. A successful query also adds a reference, so each face taken here must be given back
    // with one release.
    EXPECT_EQ(object->queryInterface(I::iid, &face), kResultOk);
    return face;
}

// Each override answers with its own number or records its argument, so a call that lands in the
// wrong slot shows up as a wrong value. IMidiMapping is an extra base beside the effect, which is
// why the query and the reference methods have to be joined below.
class Probe : public SingleComponentEffect, public IMidiMapping {
public:
    tresult PLUGIN_API initialize(FUnknown* context) override {
        tresult result = SingleComponentEffect::initialize(context);
        if (result != kResultOk) return result;
        addEventInput(u"Notes", 16);
        addAudioOutput(u"Out", SpeakerArr::kStereo);
        // With the range 40 to 300, plain and normalized values differ, so swapping the two
        // conversions would be noticed: 1.0 is 300, and 40 is 0.0.
        parameters.addParameter(new RangeParameter(u"Tempo", 2, u"BPM", 40, 300, 120));
        processContextRequirements.needTempo();
        return kResultOk;
    }
    uint32 PLUGIN_API getLatencySamples() override { return 77; }
    uint32 PLUGIN_API getTailSamples() override { return 99; }
    tresult PLUGIN_API setProcessing(TBool state) override {
        processing = state;
        return kResultOk;
    }
    tresult PLUGIN_API process(ProcessData& data) override {
        // Only the frame count is read, so the test can pass data with no buffers at all.
        processed = data.numSamples;
        return kResultOk;
    }
    tresult PLUGIN_API getMidiControllerAssignment(int32 bus, int16, CtrlNumber number,
                                                   ParamID& id) override {
        // Anything but pitch bend on bus 0 is refused, and id is then left as the caller set it.
        if (bus != 0 || number != kPitchBend) return kResultFalse;
        id = 27;
        return kResultTrue;
    }
    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override {
        // On a match the macro adds a reference and returns from the function, so the base is
        // asked just for the other ids.
        DEF_INTERFACE(IMidiMapping)
        return SingleComponentEffect::queryInterface(_iid, obj);
    }
    // Both bases bring their own addRef and release. These send them to the effect's one counter,
    // so a release through any face counts against the same object.
    REFCOUNT_METHODS(SingleComponentEffect)

    TBool processing = 0;
    // Starts at -1, which no block size produces, so a process call that never arrived can be told
    // from an empty block.
    int32 processed = -1;
};

std::string narrow(const int16_t* text) {
    std::string out;
    // Each UTF-16 unit is cut down to one char, so this suits ASCII text. A null pointer gives an
    // empty string.
    for (; text && *text; ++text) out += char(*text);
    return out;
}

TEST(VstVtable, ComponentProcessorAndControllerSlotsAnswerInOrder) {
    auto* probe = new Probe();

    void* component = face_of<IComponent>(probe);
    auto* comp = table<v3_component_cpp>(component);
    // Probe adds its buses and parameter in initialize, so this has to come before the queries.
    // The call already goes through the C table, with the object's own face as first argument, as
    // a C++ method receives its this pointer.
    EXPECT_EQ(comp->base.initialize(component, nullptr), V3_OK);
    EXPECT_EQ(comp->comp.get_bus_count(component, V3_EVENT, V3_INPUT), 1);
    // Probe has an event input but no audio input, so the two counts differ and a media type lost
    // on the way would show.
    EXPECT_EQ(comp->comp.get_bus_count(component, V3_AUDIO, V3_INPUT), 0);
    v3_bus_info bus{};
    ASSERT_EQ(comp->comp.get_bus_info(component, V3_AUDIO, V3_OUTPUT, 0, &bus), V3_OK);
    EXPECT_EQ(narrow(bus.bus_name), "Out");
    EXPECT_EQ(bus.channel_count, 2);
    EXPECT_EQ(comp->comp.activate_bus(component, V3_AUDIO, V3_OUTPUT, 0, 1), V3_OK);
    EXPECT_EQ(comp->comp.activate_bus(component, V3_AUDIO, V3_OUTPUT, 4, 1), V3_INVALID_ARG);
    v3_tuid id{};
    EXPECT_EQ(comp->comp.get_controller_class_id(component, id), V3_NOT_IMPLEMENTED);
    EXPECT_EQ(comp->comp.set_io_mode(component, 0), V3_NOT_IMPLEMENTED);
    v3_routing_info in{}, out{};
    EXPECT_EQ(comp->comp.get_routing_info(component, &in, &out), V3_NOT_IMPLEMENTED);
    EXPECT_EQ(comp->comp.set_active(component, 1), V3_OK);
    EXPECT_EQ(comp->comp.set_state(component, nullptr), V3_NOT_IMPLEMENTED);

    void* processor = face_of<IAudioProcessor>(probe);
    auto* proc = table<v3_audio_processor_cpp>(processor);
    // An arrangement is a mask with one bit per speaker: left 1 plus right 2 is 3.
    v3_speaker_arrangement stereo = 3, arrangement = 0;
    // Probe declares no inputs, so a count of zero with a null array matches its buses.
    EXPECT_EQ(proc->proc.set_bus_arrangements(processor, nullptr, 0, &stereo, 1), V3_OK);
    EXPECT_EQ(proc->proc.get_bus_arrangement(processor, V3_OUTPUT, 0, &arrangement), V3_OK);
    EXPECT_EQ(arrangement, 3u);
    EXPECT_EQ(proc->proc.can_process_sample_size(processor, V3_SAMPLE_64), V3_FALSE);
    EXPECT_EQ(proc->proc.get_latency_samples(processor), 77u);
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, 128, 44100.0};
    EXPECT_EQ(proc->proc.setup_processing(processor, &setup), V3_OK);
    EXPECT_EQ(proc->proc.set_processing(processor, 1), V3_OK);
    EXPECT_EQ(probe->processing, 1);
    v3_process_data data{};
    // The C struct is handed over by address where the method takes a reference. 64 comes out in
    // processed only if numSamples lies at the same offset in both layouts.
    data.nframes = 64;
    EXPECT_EQ(proc->proc.process(processor, &data), V3_OK);
    EXPECT_EQ(probe->processed, 64);
    EXPECT_EQ(proc->proc.get_tail_samples(processor), 99u);

    void* needs = face_of<IProcessContextRequirements>(probe);
    EXPECT_EQ(table<v3_process_context_requirements_cpp>(needs)->req.get_process_context_requirements(needs),
              uint32_t(V3_PROCESS_CTX_NEED_TEMPO));

    void* controller = face_of<IEditController>(probe);
    auto* ctrl = table<v3_edit_controller_cpp>(controller);
    EXPECT_EQ(ctrl->ctrl.get_parameter_count(controller), 1);
    v3_param_info info{};
    ASSERT_EQ(ctrl->ctrl.get_parameter_info(controller, 0, &info), V3_OK);
    EXPECT_EQ(info.param_id, 2u);
    EXPECT_EQ(narrow(info.title), "Tempo");
    EXPECT_DOUBLE_EQ(ctrl->ctrl.normalised_parameter_to_plain(controller, 2, 1.0), 300.0);
    EXPECT_DOUBLE_EQ(ctrl->ctrl.plain_parameter_to_normalised(controller, 2, 40.0), 0.0);
    EXPECT_EQ(ctrl->ctrl.set_parameter_normalised(controller, 2, 0.5), V3_OK);
    EXPECT_DOUBLE_EQ(ctrl->ctrl.get_parameter_normalised(controller, 2), 0.5);
    v3_str_128 text{};
    ASSERT_EQ(ctrl->ctrl.get_parameter_string_for_value(controller, 2, 0.5, text), V3_OK);
    // Halfway through the range is 40 + 0.5 * 260 = 170, and the text carries four decimals.
    EXPECT_EQ(narrow(text), "170.0000");
    // The digits are spelled as UTF-16 units with their own terminator. 300 is the top of the
    // range, so it normalizes to 1.0, and the -1 set beforehand shows the result was written.
    int16_t input[] = {'3', '0', '0', 0};
    double normalized = -1;
    ASSERT_EQ(ctrl->ctrl.get_parameter_value_for_string(controller, 2, input, &normalized), V3_OK);
    EXPECT_DOUBLE_EQ(normalized, 1.0);
    EXPECT_EQ(ctrl->ctrl.create_view(controller, "editor"), nullptr);
    EXPECT_EQ(ctrl->ctrl.set_component_state(controller, nullptr), V3_NOT_IMPLEMENTED);

    void* mapping = face_of<IMidiMapping>(probe);
    v3_param_id mapped = 0;
    // The arguments after the face are bus 0, channel 0 and controller 129, which is pitch bend;
    // Probe maps it to id 27.
    EXPECT_EQ(
        table<v3_midi_mapping_cpp>(mapping)->map.get_midi_controller_assignment(mapping, 0, 0, 129, &mapped),
        V3_OK);
    EXPECT_EQ(mapped, 27u);

    void* units = face_of<IUnitInfo>(probe);
    auto* unit = table<v3_unit_information_cpp>(units);
    EXPECT_EQ(unit->unit.get_unit_count(units), 0);
    // The id is kept without being checked against the unit count, which is 0 here.
    EXPECT_EQ(unit->unit.select_unit(units, 5), V3_OK);
    EXPECT_EQ(unit->unit.get_selected_unit(units), 5);

    void* point = face_of<IConnectionPoint>(probe);
    EXPECT_EQ(table<v3_connection_point_cpp>(point)->point.connect(point, nullptr), V3_INVALID_ARG);

    EXPECT_EQ(comp->base.terminate(component), V3_OK);
    // terminate went in through the component face, and the controller face now sees no
    // parameters: both lead to the same object.
    EXPECT_EQ(ctrl->ctrl.get_parameter_count(controller), 0);

    // Each face's release slot drops the one shared count.
    for (void* face : {point, units, mapping, controller, needs, processor})
        table<v3_funknown>(face)->unref(face);
    // Seven faces were queried on top of the reference from new, which makes eight. The loop gave
    // back six, this call gives back the seventh, and the last release destroys the object.
    EXPECT_EQ(comp->unref(component), 1u);
    EXPECT_EQ(probe->release(), 0u);
}

FUnknown* make_probe(void*) {
    // Probe reaches FUnknown through more than one base, so a direct conversion would be ambiguous
    // and the cast names one path. The object goes out with the count of one it was created with.
    return static_cast<IAudioProcessor*>(new Probe());
}

TEST(VstVtable, FactorySlotsAnswerInOrder) {
    static const PFactoryInfo info("Maker", "", "", PFactoryInfo::kUnicode);
    auto* factory = new CPluginFactory(info);
    const FUID cid(1, 2, 3, 4);
    const PClassInfo2 ci(cid, PClassInfo::kManyInstances, "Audio Module Class", "Probe", 1, "Fx", "", "1.0",
                         "VST 3.8.1");
    // This is the one class registered, so index 0 in the queries below refers to it.
    factory->registerClass(&ci, make_probe);

    // A cast takes no reference, unlike a query, so the single unref at the end brings the factory
    // to 0.
    void* face = static_cast<IPluginFactory*>(factory);
    // One table holds three generations of the factory interface in a row: v1, v2 and v3. Reaching
    // the later ones through this face works because each interface extends the one before it, so
    // the older slots keep their places.
    auto* vt = table<v3_plugin_factory_cpp>(face);
    v3_factory_info fi{};
    EXPECT_EQ(vt->v1.get_factory_info(face, &fi), V3_OK);
    EXPECT_STREQ(fi.vendor, "Maker");
    EXPECT_EQ(vt->v1.num_classes(face), 1);
    v3_class_info c1{};
    EXPECT_EQ(vt->v1.get_class_info(face, 0, &c1), V3_OK);
    EXPECT_STREQ(c1.name, "Probe");
    v3_class_info_2 c2{};
    EXPECT_EQ(vt->v2.get_class_info_2(face, 0, &c2), V3_OK);
    EXPECT_STREQ(c2.sub_categories, "Fx");
    v3_class_info_3 c3{};
    EXPECT_EQ(vt->v3.get_class_info_utf16(face, 0, &c3), V3_OK);
    // The class was registered with narrow text, so the UTF-16 query has to widen it on the way
    // out.
    EXPECT_EQ(narrow(c3.version), "1.0");
    EXPECT_EQ(vt->v3.set_host_context(face, nullptr), V3_NOT_IMPLEMENTED);

    void* instance = nullptr;
    // The class id goes in as raw bytes and the interface id comes from the C headers, so both
    // sides must agree on the byte order of ids. The result is a component face, ready for the
    // component table.
    ASSERT_EQ(
        vt->v1.create_instance(face, reinterpret_cast<const uint8_t*>(cid.data), v3_component_iid, &instance),
        V3_OK);
    // The instance hasn't been initialized, and Probe adds its output there, so there are no buses
    // yet.
    EXPECT_EQ(table<v3_component_cpp>(instance)->comp.get_bus_count(instance, V3_AUDIO, V3_OUTPUT), 0);
    // The caller owns the one reference. A count above 0 would mean the factory kept the reference
    // from make_probe after its query.
    EXPECT_EQ(table<v3_funknown>(instance)->unref(instance), 0u);
    EXPECT_EQ(vt->unref(face), 0u);
}

TEST(VstVtable, StreamEventListAndViewSlotsAnswerInOrder) {
    auto* stream = new MemoryStream();
    void* s = static_cast<IBStream*>(stream);
    // A C++ table begins with the three slots of the base interface, followed by the stream's own.
    // This struct states the same order.
    struct StreamTable {
        v3_funknown unknown;
        v3_bstream stream;
    };
    auto* bs = table<StreamTable>(s);
    char bytes[] = "abcd";
    int32_t done = 0;
    EXPECT_EQ(bs->stream.write(s, bytes, 4, &done), V3_OK);
    EXPECT_EQ(done, 4);
    int64_t at = -1;
    EXPECT_EQ(bs->stream.seek(s, 1, V3_SEEK_SET, &at), V3_OK);
    EXPECT_EQ(bs->stream.tell(s, &at), V3_OK);
    EXPECT_EQ(at, 1);
    char back[4] = {};
    // The position is 1 after the seek, so three of the four bytes remain.
    EXPECT_EQ(bs->stream.read(s, back, 3, &done), V3_OK);
    EXPECT_EQ(std::string(back, 3), "bcd");
    EXPECT_EQ(bs->unknown.unref(s), 0u);

    auto* events = new EventList(4);
    void* e = static_cast<IEventList*>(events);
    auto* el = table<v3_event_list_cpp>(e);
    v3_event note{};
    note.type = V3_EVENT_NOTE_ON;
    note.sample_offset = 12;
    note.note_on.pitch = 64;
    // The list takes the C event for one of its own, so both structs must agree in size and in the
    // place of each field, or it would copy the wrong bytes.
    EXPECT_EQ(el->list.add_event(e, &note), V3_OK);
    EXPECT_EQ(el->list.get_event_count(e), 1u);
    v3_event copy{};
    EXPECT_EQ(el->list.get_event(e, 0, &copy), V3_OK);
    EXPECT_EQ(copy.note_on.pitch, 64);
    EXPECT_EQ(copy.sample_offset, 12);
    EXPECT_EQ(el->unref(e), 0u);

    ViewRect rect(0, 0, 300, 200);
    auto* view = new CPluginView(&rect);
    void* v = static_cast<IPlugView*>(view);
    auto* pv = table<v3_plugin_view_cpp>(v);
    v3_view_rect size{};
    EXPECT_EQ(pv->view.get_size(v, &size), V3_OK);
    EXPECT_EQ(size.right, 300);
    v3_view_rect bigger{0, 0, 400, 250};
    // The new size is read back through the C++ object, so this checks that the slot reached the
    // method that stores the rectangle.
    EXPECT_EQ(pv->view.on_size(v, &bigger), V3_OK);
    EXPECT_EQ(view->getRect().getHeight(), 250);
    EXPECT_EQ(pv->view.can_resize(v), V3_FALSE);
    EXPECT_EQ(pv->view.on_focus(v, 1), V3_FALSE);
    // The parent is the address of a local struct, not a window. What counts is that the view
    // reports itself attached from here until removed.
    EXPECT_EQ(pv->view.attached(v, &size, "X11EmbedWindowID"), V3_OK);
    EXPECT_TRUE(view->isAttached());
    EXPECT_EQ(pv->view.removed(v), V3_OK);
    EXPECT_FALSE(view->isAttached());
    EXPECT_EQ(pv->unref(v), 0u);
}

// A host's component handler written against the C tables, reached through our interface.
struct CHandler {
    struct Table {
        v3_funknown unknown;
        v3_component_handler handler;
    };
    // Must stay the first member: a virtual call reads the table pointer from the start of the
    // object.
    const Table* vtbl;
    std::vector<std::string> calls;
    // Starts at 0, so the first addRef through the interface returns 1 and the matching release
    // returns 0.
    uint32_t refs = 0;

    static CHandler* self(void* p) { return static_cast<CHandler*>(p); }
    static v3_result V3_API query(void*, const v3_tuid, void** obj) {
        *obj = nullptr;
        // A refused query also clears the out pointer, which the caller checks.
        return V3_NO_INTERFACE;
    }
    static uint32_t V3_API ref(void* p) { return ++self(p)->refs; }
    // Reaching 0 destroys nothing, since the handler lives on the test's stack.
    static uint32_t V3_API unref(void* p) { return --self(p)->refs; }
    static v3_result V3_API begin(void* p, v3_param_id id) {
        self(p)->calls.push_back("begin " + std::to_string(id));
        return V3_OK;
    }
    static v3_result V3_API perform(void* p, v3_param_id id, double value) {
        // std::to_string prints a double with six decimals, so 0.25 is logged as "0.250000".
        self(p)->calls.push_back("perform " + std::to_string(id) + " " + std::to_string(value));
        return V3_OK;
    }
    static v3_result V3_API end(void* p, v3_param_id id) {
        self(p)->calls.push_back("end " + std::to_string(id));
        return V3_OK;
    }
    static v3_result V3_API restart(void* p, int32_t flags) {
        self(p)->calls.push_back("restart " + std::to_string(flags));
        return V3_OK;
    }
};

TEST(VstVtable, OurCallsReachAHostsCHandlerSlotBySlot) {
    // The entries follow the slot order of the interface. With begin and perform swapped here,
    // beginEdit would log the wrong word.
    static const CHandler::Table table_of_host = {
        {CHandler::query, CHandler::ref, CHandler::unref},
        {CHandler::begin, CHandler::perform, CHandler::end, CHandler::restart}};
    CHandler host{&table_of_host, {}, 0};
    // A host object is only bytes to the compiler: hide where the pointer came from, as a real
    // host's pointer arriving from another library is hidden.
    void* raw = &host;
    // The empty asm claims to read and rewrite raw, so the compiler can no longer connect it with
    // host. The memory clobber makes it assume that memory may have changed too. Without this it
    // could reason from the real type of host and resolve or drop the virtual calls below.
    asm volatile("" : "+r"(raw) : : "memory");
    auto* handler = static_cast<IComponentHandler*>(raw);

    EXPECT_EQ(handler->addRef(), 1u);
    EXPECT_EQ(handler->beginEdit(2), kResultOk);
    EXPECT_EQ(handler->performEdit(2, 0.25), kResultOk);
    EXPECT_EQ(handler->endEdit(2), kResultOk);
    EXPECT_EQ(handler->restartComponent(kLatencyChanged), kResultOk);
    // Pointing other at itself gives it a non-null value, so the null afterwards must come from
    // the host's query slot.
    void* other = &other;
    EXPECT_EQ(handler->queryInterface(IComponentHandler2::iid, &other), kNoInterface);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(handler->release(), 0u);
    // The log keeps call order, and the restart entry shows kLatencyChanged arriving as its flag
    // value 8.
    const std::vector<std::string> expected = {"begin 2", "perform 2 0.250000", "end 2", "restart 8"};
    EXPECT_EQ(host.calls, expected);
}

// A host's frame and run loop written against the C tables: our calls reach their slots, and their
// calls back reach the slots of our timer and event handlers.
struct CRunLoop {
    struct Table {
        v3_funknown unknown;
        v3_run_loop loop;
    };
    // First member for the same reason as in CHandler.
    const Table* vtbl;
    std::vector<std::string> calls;
    // Both pointers are kept as they arrive, with no reference taken, so the registered object
    // must outlive the calls back through them.
    void* timer = nullptr;
    void* events = nullptr;

    static CRunLoop* self(void* p) { return static_cast<CRunLoop*>(p); }
    static v3_result V3_API query(void*, const v3_tuid, void** obj) {
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    // The count is a constant: the object belongs to the test, and nothing here depends on
    // counting it.
    static uint32_t V3_API ref(void*) { return 1; }
    static uint32_t V3_API unref(void*) { return 1; }
    // A pointer to a struct pointer is how C spells an interface pointer, so handler can be stored
    // as it is and later passed to table.
    static v3_result V3_API register_events(void* p, v3_event_handler** handler, int fd) {
        self(p)->calls.push_back("events " + std::to_string(fd));
        self(p)->events = handler;
        return V3_OK;
    }
    static v3_result V3_API unregister_events(void* p, v3_event_handler**) {
        self(p)->calls.push_back("no events");
        return V3_OK;
    }
    static v3_result V3_API register_timer(void* p, v3_timer_handler** handler, uint64_t ms) {
        self(p)->calls.push_back("timer " + std::to_string(ms));
        self(p)->timer = handler;
        return V3_OK;
    }
    static v3_result V3_API unregister_timer(void* p, v3_timer_handler**) {
        self(p)->calls.push_back("no timer");
        return V3_OK;
    }
};

struct CFrame {
    struct Table {
        v3_funknown unknown;
        v3_plugin_frame frame;
    };
    const Table* vtbl;
    int width = 0;
    int height = 0;

    static v3_result V3_API query(void*, const v3_tuid, void** obj) {
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    static uint32_t V3_API ref(void*) { return 1; }
    static uint32_t V3_API unref(void*) { return 1; }
    static v3_result V3_API resize(void* p, v3_plugin_view**, v3_view_rect* rect) {
        // Size is the difference of the edges, so a rectangle that doesn't start at 0 would still
        // give its true width.
        static_cast<CFrame*>(p)->width = rect->right - rect->left;
        static_cast<CFrame*>(p)->height = rect->bottom - rect->top;
        return V3_OK;
    }
};

// One object with two handler interfaces. Each has its own table at its own address, so the
// pointer registered for the timer differs from the one registered for events, and each must be
// called through its own table.
class Ticks : public FObject, public Linux::ITimerHandler, public Linux::IEventHandler {
public:
    void PLUGIN_API onTimer() override { ++timer_calls; }
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override { last_fd = fd; }
    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) override {
        DEF_INTERFACE(Linux::ITimerHandler)
        DEF_INTERFACE(Linux::IEventHandler)
        return FObject::queryInterface(_iid, obj);
    }
    // Three bases bring reference methods; these send them all to FObject's counter.
    REFCOUNT_METHODS(FObject)
    int timer_calls = 0;
    // Starts at -1, which is no valid descriptor, so an event that never arrived is visible.
    int last_fd = -1;
};

TEST(VstVtable, RunLoopFrameAndHandlersMeetAHostsCTablesSlotBySlot) {
    static const CRunLoop::Table loop_table = {{CRunLoop::query, CRunLoop::ref, CRunLoop::unref},
                                               {CRunLoop::register_events, CRunLoop::unregister_events,
                                                CRunLoop::register_timer, CRunLoop::unregister_timer}};
    CRunLoop host_loop{&loop_table, {}, nullptr, nullptr};
    void* raw_loop = &host_loop;
    // The pointer is hidden from the compiler for the same reason as the component handler's
    // above.
    asm volatile("" : "+r"(raw_loop) : : "memory");
    auto* loop = static_cast<Linux::IRunLoop*>(raw_loop);

    auto* ticks = new Ticks;
    // ticks converts to the timer interface here and to the event interface in the next call, and
    // the compiler adjusts the address for each.
    EXPECT_EQ(loop->registerTimer(ticks, 16), kResultOk);
    EXPECT_EQ(loop->registerEventHandler(ticks, 7), kResultOk);
    ASSERT_NE(host_loop.timer, nullptr);
    ASSERT_NE(host_loop.events, nullptr);
    // Now the host side calls back, through the pointers its slots stored. Descriptor 9 differs
    // from the registered 7, so last_fd shows that the argument of this call got through.
    table<v3_timer_handler_cpp>(host_loop.timer)->timer.on_timer(host_loop.timer);
    table<v3_event_handler_cpp>(host_loop.events)->handler.on_fd_is_set(host_loop.events, 9);
    EXPECT_EQ(ticks->timer_calls, 1);
    EXPECT_EQ(ticks->last_fd, 9);
    EXPECT_EQ(loop->unregisterTimer(ticks), kResultOk);
    EXPECT_EQ(loop->unregisterEventHandler(ticks), kResultOk);
    // The order follows the calls: both registrations, then both removals. A register slot swapped
    // with its unregister slot would log the wrong text.
    const std::vector<std::string> expected = {"timer 16", "events 7", "no timer", "no events"};
    EXPECT_EQ(host_loop.calls, expected);
    // The C loop took no reference, so the one from new is the last and this release ends the
    // object.
    EXPECT_EQ(ticks->release(), 0u);

    static const CFrame::Table frame_table = {{CFrame::query, CFrame::ref, CFrame::unref}, {CFrame::resize}};
    CFrame host_frame{&frame_table};
    void* raw_frame = &host_frame;
    asm volatile("" : "+r"(raw_frame) : : "memory");
    ViewRect wanted(0, 0, 1500, 1000);
    // The view may be null because the C frame ignores it. The 1500 by 1000 rectangle starts at 0,
    // so width and height equal its right and bottom edges.
    EXPECT_EQ(static_cast<IPlugFrame*>(raw_frame)->resizeView(nullptr, &wanted), kResultOk);
    EXPECT_EQ(host_frame.width, 1500);
    EXPECT_EQ(host_frame.height, 1000);
}

} // namespace
