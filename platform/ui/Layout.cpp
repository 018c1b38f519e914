/*
 * Builds windows, views and objects from indented text. The load functions end in loadFromString,
 * which runs one LayoutParser: each line is split into words and attributes, its class is looked
 * up in a shared registry of factories, and the element is made and attached to its parent at
 * once. Targets, delegates and outlets are only queued while reading and are wired by connect()
 * after the last line, so they may refer to elements further down. awakeFromNib follows once all
 * wiring has succeeded. The first fault ends the load with null and a message giving source and
 * line.
 */
#include "platform/ui/Layout.h"

#include <fstream>
#include <sstream>

#include "platform/mac/Bundle.h"
#include "platform/ui/Box.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Scroller.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextField.h"

namespace ui {

namespace {

// Class names to factories. `objects` starts empty, so a top-level object class exists only once
// it has been registered.
struct Registry {
  std::map<std::string, ViewFactory> views;
  std::map<std::string, WindowFactory> windows;
  std::map<std::string, ObjectFactory> objects;
  Registry() {
    views["View"] = [](Rect f) { return std::make_unique<View>(f); };
    views["Button"] = [](Rect f) { return std::make_unique<Button>(f); };
    views["TextField"] = [](Rect f) { return std::make_unique<TextField>(f); };
    views["Stepper"] = [](Rect f) { return std::make_unique<Stepper>(f); };
    views["Slider"] = [](Rect f) { return std::make_unique<Slider>(f); };
    views["PopUpButton"] = [](Rect f) { return std::make_unique<PopUpButton>(f); };
    views["TabView"] = [](Rect f) { return std::make_unique<TabView>(f); };
    views["Box"] = [](Rect f) { return std::make_unique<Box>(f); };
    views["Scroller"] = [](Rect f) { return std::make_unique<Scroller>(f); };
    views["ProgressIndicator"] = [](Rect f) { return std::make_unique<ProgressIndicator>(f); };
    windows["Window"] = [](Rect r, unsigned s) { return std::make_unique<Window>(r, s); };
  }
};

// Made on first use, so a registration from a static initializer in another file works whatever
// the initialization order.
Registry& TheRegistry() {
  static Registry r;
  return r;
}

struct Attribute {
  std::string key, value;
};

// `indent` counts the leading spaces; nesting is decided from it alone.
struct Line {
  int number = 0;
  size_t indent = 0;
  std::vector<std::string> words;  // class, name, and the words without "="
  std::vector<Attribute> attributes;
};

// Splits one line into words and key=value pairs; values may be quoted.
bool Tokenize(const std::string& text, Line* line, std::string* error) {
  // Button ok frame=1,2,3,4 title="a b" gives the words Button and ok, and the attributes frame
  // with 1,2,3,4 and title with a b.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // Only leading tabs are caught. Further on only spaces separate, so a tab there becomes part of
  // a word or value.
  if (i < text.size() && text[i] == '\t') {
    *error = "indent with spaces, not tabs";
    return false;
  }
  line->indent = i;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    // Only a # that starts a word opens a comment; in a#b or inside a quoted value it is an
    // ordinary character.
    if (text[i] == '#') break;  // comment to the end
    std::string key, value;
    bool hasValue = false;
    while (i < text.size() && text[i] != ' ' && text[i] != '=') key += text[i++];
    if (i < text.size() && text[i] == '=') {
      hasValue = true;
      ++i;
      if (i < text.size() && text[i] == '"') {
        ++i;
        bool closed = false;
        while (i < text.size()) {
          char c = text[i++];
          if (c == '"') {
            closed = true;
            break;
          }
          // \n and \t become newline and tab; any other escaped character stands for itself, which
          // is how a quote or a backslash gets into a value.
          if (c == '\\' && i < text.size()) {
            char e = text[i++];
            value += e == 'n' ? '\n' : e == 't' ? '\t' : e;
          } else {
            value += c;
          }
        }
        // Each line is tokenized alone, so a quoted value cannot run on to the next one.
        if (!closed) {
          *error = "a quoted value of \"" + key + "\" is not closed";
          return false;
        }
      } else {
        while (i < text.size() && text[i] != ' ') value += text[i++];
      }
    }
    if (key.empty()) {
      *error = "a value without a key";
      return false;
    }
    // The flag, not the value, decides: title= with nothing after it is still an attribute with an
    // empty value.
    if (hasValue) line->attributes.push_back({key, value});
    else if (!line->attributes.empty()) {
      *error = "\"" + key + "\" comes after the attributes; the class and name go first";
      return false;
    } else {
      line->words.push_back(key);
    }
  }
  return true;
}

}  // namespace

// In all three functions a second registration under a name replaces the first, built-in classes
// included. Elements already made are not affected.
void RegisterViewClass(const std::string& name, ViewFactory factory) { TheRegistry().views[name] = std::move(factory); }
void RegisterWindowClass(const std::string& name, WindowFactory factory) {
  TheRegistry().windows[name] = std::move(factory);
}
void RegisterObjectClass(const std::string& name, ObjectFactory factory) {
  TheRegistry().objects[name] = std::move(factory);
}

// Fills one Layout from one text, writing to its private lists directly as a friend. The layout,
// owner and resources are borrowed and must outlive the parse.
class LayoutParser {
 public:
  LayoutParser(Layout* layout, std::string source, Object* owner, const PluginBundle* resources)
      : layout_(layout), source_(std::move(source)), owner_(owner), resources_(resources) {}

  bool parse(const std::string& text, std::string* error);

 private:
  // A connection noted while reading and made in connect(). For Outlet, `name` is both the
  // element's name and the outlet's; for Connect, `name` is the object holding the outlet, `value`
  // is the outlet and the element with a space between, and `subject` is null.
  struct Pending {
    int line;
    enum class Kind { Target, Delegate, Outlet, Connect } kind;
    Object* subject;  // the element (or the object whose outlet is set)
    Object* owner;    // the window's owner at that line
    std::string name, value;
  };
  // One ancestor of the line being read. The stack runs from a window at indent 0 inwards, each
  // entry two spaces deeper than the one before.
  struct Open {
    size_t indent;
    View* container;  // where children go
    Object* owner;
    TabView* tabs;    // set when the open element is a tab view
  };

  // Returns false so that callers can report and leave in one statement; the message reads like
  // main.layout:12: followed by the reason.
  bool fail(int line, const std::string& message) {
    error_ = source_ + ":" + std::to_string(line) + ": " + message;
    return false;
  }
  bool parseLine(const Line& line);
  bool topLevel(const Line& line);
  bool child(const Line& line, const Open& parent);
  bool apply(Object* element, const Line& line, Object* owner, bool isWindow);
  bool name(Object* element, const Line& line, size_t wordIndex, Object* owner);
  Object* resolve(const std::string& name, Object* owner) const;
  bool connect();

  Layout* layout_;
  std::string source_;
  Object* owner_;
  const PluginBundle* resources_;
  std::vector<Open> open_;
  std::vector<Pending> pending_;
  std::vector<Object*> created_;  // in file order, for awakeFromNib
  std::map<Object*, int> lineOf_;
  std::string error_;
};

// Order matters: all lines, then connect(), then awakeFromNib. `error` must not be null, as it is
// written on failure without a check.
bool LayoutParser::parse(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    // getline leaves the \r of a CRLF line end in place, and it would become part of the last word
    // or value.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Line line;
    line.number = number;
    std::string why;
    if (!Tokenize(raw, &line, &why)) {
      fail(number, why);
      *error = error_;
      return false;
    }
    // Blank and comment lines are dropped before parseLine, so their indent closes no open
    // element.
    if (line.words.empty() && line.attributes.empty()) continue;
    if (!parseLine(line)) {
      *error = error_;
      return false;
    }
  }
  if (!connect()) {
    *error = error_;
    return false;
  }
  // Parents wake before their children, as created_ is in file order, and the owner wakes last.
  // Tab view items are not in the list.
  for (Object* o : created_) o->awakeFromNib();
  if (owner_) owner_->awakeFromNib();
  return true;
}

// Closes every element as deep as this line or deeper, which leaves the parent on top. With a
// window at 0 and a Box at 2, a line at 2 closes the Box and goes into the window, one at 4 goes
// into the Box, and one at 6 is refused.
bool LayoutParser::parseLine(const Line& line) {
  if (line.words.empty()) return fail(line.number, "a line must start with a class name");
  while (!open_.empty() && open_.back().indent >= line.indent) open_.pop_back();
  if (line.indent == 0) return topLevel(line);
  // Also reached below a connect or top-level object line, since neither opens an element.
  if (open_.empty()) return fail(line.number, "an indented line needs a window or view above it");
  if (line.indent != open_.back().indent + 2)
    return fail(line.number, "indent by two spaces more than the line it belongs to");
  return child(line, open_.back());
}

// Handles indent 0: connect first, then window classes, then object classes. So no class can be
// called connect, and a window class hides an object class of the same name.
bool LayoutParser::topLevel(const Line& line) {
  const std::string& cls = line.words[0];
  Registry& reg = TheRegistry();
  if (cls == "connect") {  // connect <object>.<outlet> <element>
    if (line.words.size() != 3 || line.words[1].find('.') == std::string::npos)
      return fail(line.number, "connect wants <object>.<outlet> <element>");
    const std::string& lhs = line.words[1];
    size_t dot = lhs.find('.');
    // connect panel.list table queues the name panel and the value "list table". Words cannot
    // contain spaces, so connect() can split the value at its first one.
    pending_.push_back({line.number, Pending::Kind::Connect, nullptr, owner_, lhs.substr(0, dot),
                        lhs.substr(dot + 1) + " " + line.words[2]});
    return true;
  }
  if (auto w = reg.windows.find(cls); w != reg.windows.end()) {
    Object* windowOwner = owner_;
    double frame[4] = {0, 0, 0, 0};
    unsigned style = kTitledWindowMask | kClosableWindowMask;
    bool haveFrame = false;
    for (const Attribute& a : line.attributes) {
      if (a.key == "frame") {
        if (!ParseNumbers(a.value, frame, 4) || frame[2] < 1 || frame[3] < 1)
          return fail(line.number, "frame wants x,y,width,height with sizes of at least 1");
        haveFrame = true;
      } else if (a.key == "owner") {
        // Resolved now, not queued, because the lines inside the window take this owner for their
        // own outlets and targets. The object must therefore stand above the window.
        windowOwner = resolve(a.value, owner_);
        if (!windowOwner) return fail(line.number, "owner \"" + a.value + "\" is not declared above");
      }
    }
    if (!haveFrame) return fail(line.number, cls + " needs frame=x,y,width,height");
    std::unique_ptr<Window> win = w->second(MakeRect(frame[0], frame[1], frame[2], frame[3]), style);
    if (!win) return fail(line.number, cls + " could not be made");
    Window* raw = win.get();
    // The layout owns the window before anything below can fail, so a failed load frees it along
    // with the layout. `raw` stays valid when the vector grows, since only the unique_ptrs move.
    layout_->windows_.push_back(std::move(win));
    lineOf_[raw] = line.number;
    if (!apply(raw, line, windowOwner, true)) return false;
    if (!name(raw, line, 1, windowOwner)) return false;
    created_.push_back(raw);
    // Children go into the content view, not the window itself.
    open_.push_back(Open{0, raw->contentView(), windowOwner, nullptr});
    return true;
  }
  if (auto o = reg.objects.find(cls); o != reg.objects.end()) {
    if (!line.attributes.empty()) return fail(line.number, "top-level objects take no attributes");
    std::unique_ptr<Object> obj = o->second();
    Object* raw = obj.get();
    layout_->objects_.push_back(std::move(obj));
    if (!name(raw, line, 1, owner_)) return false;
    created_.push_back(raw);
    return true;
  }
  // A known class in the wrong place gets its own message rather than "unknown class".
  if (reg.views.count(cls) || cls == "TabViewItem")
    return fail(line.number, cls + " must be inside a window (indent it)");
  return fail(line.number, "unknown class \"" + cls + "\"");
}

// Makes the element of an indented line inside `parent`. A TabView takes only TabViewItem lines
// and these go nowhere else, so the controls of a tab stand four spaces deeper than the TabView.
bool LayoutParser::child(const Line& line, const Open& parent) {
  const std::string& cls = line.words[0];
  if (cls == "TabViewItem") {
    if (!parent.tabs) return fail(line.number, "TabViewItem belongs directly under a TabView");
    std::string label;
    for (const Attribute& a : line.attributes) {
      if (a.key == "label") label = a.value;
      else return fail(line.number, "TabViewItem takes only label=");
    }
    TabViewItem* item = parent.tabs->addTabViewItem(label);
    if (!name(item, line, 1, parent.owner)) return false;
    // The item's view holds the children, while the item's own indent governs nesting.
    open_.push_back(Open{line.indent, item->view(), parent.owner, nullptr});
    return true;
  }
  if (parent.tabs) return fail(line.number, "a TabView holds only TabViewItem lines");
  Registry& reg = TheRegistry();
  auto v = reg.views.find(cls);
  if (v == reg.views.end()) return fail(line.number, "unknown view class \"" + cls + "\"");
  double frame[4];
  bool haveFrame = false;
  for (const Attribute& a : line.attributes)
    if (a.key == "frame") {
      // Unlike a window, a view may have zero width or height.
      if (!ParseNumbers(a.value, frame, 4) || frame[2] < 0 || frame[3] < 0)
        return fail(line.number, "frame wants x,y,width,height with non-negative sizes");
      haveFrame = true;
    }
  if (!haveFrame) return fail(line.number, cls + " needs frame=x,y,width,height");
  std::unique_ptr<View> view = v->second(MakeRect(frame[0], frame[1], frame[2], frame[3]));
  if (!view) return fail(line.number, cls + " could not be made");
  // Ownership passes to the container; the parser keeps only the raw pointer for the steps below
  // and for connect().
  View* raw = parent.container->addSubview(std::move(view));
  lineOf_[raw] = line.number;
  if (!apply(raw, line, parent.owner, false)) return false;
  if (!name(raw, line, 1, parent.owner)) return false;
  created_.push_back(raw);
  // The cast is null for other views, which lets them take ordinary children. A registered class
  // derived from TabView counts as one too.
  open_.push_back(Open{line.indent, raw, parent.owner, dynamic_cast<TabView*>(raw)});
  return true;
}

// Records the optional name and queues the owner's outlet of that name. All windows share one name
// map, so a name can be used once in the whole layout.
bool LayoutParser::name(Object* element, const Line& line, size_t wordIndex, Object* owner) {
  if (line.words.size() > wordIndex + 1) return fail(line.number, "one name at most after the class");
  if (line.words.size() <= wordIndex) return true;
  const std::string& n = line.words[wordIndex];
  // These words have a meaning of their own as a target or in a connect line, so an element of
  // that name could not be reliably referred to.
  if (n == "owner" || n == "nil" || n == "first") return fail(line.number, "\"" + n + "\" is a reserved name");
  if (layout_->named_.count(n)) return fail(line.number, "the name \"" + n + "\" is used twice");
  layout_->named_[n] = element;
  pending_.push_back({line.number, Pending::Kind::Outlet, element, owner, n, ""});
  return true;
}

// Works through the attributes in line order. Target and delegate are queued, action and image are
// set here, and other keys go to the element's setLayoutAttribute, which supplies the reason if it
// refuses. The frame and a window's owner were used when it was made.
bool LayoutParser::apply(Object* element, const Line& line, Object* owner, bool isWindow) {
  auto* view = dynamic_cast<View*>(element);
  auto* window = dynamic_cast<Window*>(element);
  for (const Attribute& a : line.attributes) {
    if (a.key == "frame" || (isWindow && a.key == "owner")) continue;
    if (a.key == "target" || a.key == "delegate") {
      pending_.push_back({line.number, a.key == "target" ? Pending::Kind::Target : Pending::Kind::Delegate, element,
                          owner, a.key, a.value});
      continue;
    }
    if (a.key == "action") {
      auto* c = dynamic_cast<Control*>(element);
      if (!c) return fail(line.number, "only controls take action=");
      c->setAction(a.value);
      continue;
    }
    if (a.key == "image") {
      auto* b = dynamic_cast<Button*>(element);
      if (!b) return fail(line.number, "only buttons take image=");
      std::shared_ptr<Image> img = Image::FromBundle(resources_, a.value, "png");
      if (!img) return fail(line.number, "image \"" + a.value + ".png\" is not in the resources");
      b->setImage(img);
      continue;
    }
    std::string why;
    // Callers pass only windows and views, so when `window` is null `view` is not.
    bool ok = window ? window->setLayoutAttribute(a.key, a.value, &why) : view->setLayoutAttribute(a.key, a.value, &why);
    if (!ok) return fail(line.number, why);
  }
  return true;
}

// Null means not declared so far: above the current line while reading, anywhere in the text once
// connect() runs. "owner" gives the owner passed in, which may itself be null.
Object* LayoutParser::resolve(const std::string& n, Object* owner) const {
  if (n == "owner") return owner;
  auto it = layout_->named_.find(n);
  return it == layout_->named_.end() ? nullptr : it->second;
}

// Runs the queue in file order, so when a named element and a connect line fill the same outlet,
// the later line wins.
bool LayoutParser::connect() {
  for (const Pending& p : pending_) {
    switch (p.kind) {
      case Pending::Kind::Outlet: {
        // A named element fills the owner's outlet of that name, if it has one.
        if (!p.owner || !p.owner->hasOutlet(p.name)) break;
        std::string why;
        if (!p.owner->setOutlet(p.name, p.subject, &why)) return fail(p.line, why);
        break;
      }
      case Pending::Kind::Target: {
        auto* c = dynamic_cast<Control*>(p.subject);
        if (!c) return fail(p.line, "only controls take target=");
        if (p.value == "nil" || p.value == "first") {
          c->setTarget(nullptr);
          break;
        }
        Object* t = resolve(p.value, p.owner);
        if (!t) return fail(p.line, "target \"" + p.value + "\" is not in the layout");
        // Checked here because target= may stand before action= on the line. A control without an
        // action takes its target unchecked.
        if (!c->action().empty() && !t->respondsToSelector(c->action()))
          return fail(p.line, "target \"" + p.value + "\" does not answer " + c->action());
        c->setTarget(t);
        break;
      }
      case Pending::Kind::Delegate: {
        Object* d = resolve(p.value, p.owner);
        if (!d) return fail(p.line, "delegate \"" + p.value + "\" is not in the layout");
        if (auto* w = dynamic_cast<Window*>(p.subject)) {
          // The object's class must also implement the delegate interface; the cast gives null if
          // it does not.
          auto* wd = dynamic_cast<WindowDelegate*>(d);
          if (!wd) return fail(p.line, "delegate \"" + p.value + "\" is no window delegate");
          w->setDelegate(wd);
        } else if (auto* t = dynamic_cast<TabView*>(p.subject)) {
          auto* td = dynamic_cast<TabViewDelegate*>(d);
          if (!td) return fail(p.line, "delegate \"" + p.value + "\" is no tab view delegate");
          t->setDelegate(td);
        } else {
          return fail(p.line, "only windows and tab views take delegate=");
        }
        break;
      }
      case Pending::Kind::Connect: {
        Object* holder = resolve(p.name, p.owner);
        if (!holder) return fail(p.line, "\"" + p.name + "\" is not in the layout");
        size_t space = p.value.find(' ');
        std::string outlet = p.value.substr(0, space), target = p.value.substr(space + 1);
        Object* value = resolve(target, p.owner);
        // nil is the one word that may resolve to null; it clears the outlet.
        if (!value && target != "nil") return fail(p.line, "\"" + target + "\" is not in the layout");
        std::string why;
        if (!holder->setOutlet(outlet, value, &why)) return fail(p.line, why);
        break;
      }
    }
  }
  return true;
}

// The parser writes to a local string because the caller's `error` may be null. On failure the
// partly built layout is destroyed on return.
std::unique_ptr<Layout> Layout::loadFromString(const std::string& text, const std::string& sourceName, Object* owner,
                                               const PluginBundle* resources, std::string* error) {
  std::unique_ptr<Layout> layout(new Layout());
  LayoutParser parser(layout.get(), sourceName, owner, resources);
  std::string why;
  if (!parser.parse(text, &why)) {
    if (error) *error = why;
    return nullptr;
  }
  return layout;
}

std::unique_ptr<Layout> Layout::load(const std::string& path, Object* owner, const PluginBundle* resources,
                                     std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return nullptr;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The limit is 4 * 1048576 = 4194304 bytes; a file of exactly that size still loads.
  if (text.str().size() > (4u << 20)) {
    if (error) *error = path + ": larger than a layout can be";
    return nullptr;
  }
  return loadFromString(text.str(), path, owner, resources, error);
}

// The name main loads main.layout from the bundle's resources, and the same bundle supplies the
// images.
std::unique_ptr<Layout> Layout::loadNamed(const PluginBundle* bundle, const std::string& name, Object* owner,
                                          std::string* error) {
  if (!bundle) {
    if (error) *error = "no bundle to load \"" + name + "\" from";
    return nullptr;
  }
  return load(BundleResourcePath(bundle, (name + ".layout").c_str()), owner, bundle, error);
}

// Also null when the name belongs to something other than a window.
Window* Layout::window(const std::string& n) const { return dynamic_cast<Window*>(object(n)); }

Object* Layout::object(const std::string& n) const {
  auto it = named_.find(n);
  return it == named_.end() ? nullptr : it->second;
}

}  // namespace ui
