/*
 * Turns a decoded document into lines of text, so that two decodes can be compared as strings. One
 * dump walks blocks, boxes and items for their content and then lists links and forms; the other
 * walks the same tree for geometry alone. Pointers are never printed, since they differ between
 * runs: a link appears as a number given on first sight, an image's owner as a position in the
 * document's image list. The link numbers are shared between the item walk and the link list, so
 * the items have to be written first.
 */
#include "tests/cms/support/DocumentDump.h"

#include <cstdio>
#include <map>

#include "app/cms/engine/CMSDocument.h"
#include "app/cms/engine/CMSForm.h"
#include "app/cms/engine/CMSItems.h"

namespace cmstest {

namespace {

// A null text prints as a bare dash and an empty one as two quotes, so the dump keeps them apart.
std::string Q(const char* s) { return s ? "\"" + std::string(s) + "\"" : "-"; }

// Pads to six digits, so 0xFF gives #0000FF; a value over 24 bits prints up to eight digits and
// still fits the buffer.
std::string Hex(uint32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", c);
  return buf;
}

// Numbers links in the order they are first asked for, from 0; a null link gives -1 and takes no
// number.
struct LinkIds {
  std::map<const CCMSLink*, int> ids;
  int Of(const CCMSLink* l) {
    if (!l) return -1;
    auto it = ids.find(l);
    if (it != ids.end()) return it->second;
    // The size is read before the insert, which keeps the numbers dense: with two links known, the
    // next gets 2.
    int id = static_cast<int>(ids.size());
    ids[l] = id;
    return id;
  }
};

// The kind letter alone decides the casts below, so it must match the item's real class.
void DumpItem(std::string& out, const CCMSDocument& doc, CCMSPageItem* item, LinkIds& links) {
  out += "  ";
  out += item->kind;
  out += " s" + std::to_string(item->textStyle) + " p" + std::to_string(item->paraStyle) + " f" +
         std::to_string(item->focusId);
  // Asking for the number here makes L0 the first linked item's link, in page order.
  if (item->link) out += " L" + std::to_string(links.Of(item->link));
  switch (item->kind) {
    case 'T':
    case 'A': out += " " + Q(item->buf); break;
    case 'I': {
      auto* image = static_cast<CCMSImageItem*>(item);
      long owner = image->owner ? doc.Images().Find(image->owner) : -1;
      out += " id=" + std::to_string(image->imageId) + " state=" + std::to_string(image->state) +
             " size=" + std::to_string(image->width) + "x" + std::to_string(image->height) +
             " decl=" + std::to_string(image->declWidth) + "x" +
             std::to_string(image->declHeight) + " owner=" + std::to_string(owner) +
             " name=" + Q(image->name);
      // In state 1 only the picture's length is shown, so two pictures of equal length but
      // different bytes dump alike.
      if (image->state == 1) out += " data=" + std::to_string(image->PictureLength());
      else out += " text=" + Q(image->buf);
      break;
    }
    case 'F': {
      auto* f = static_cast<CCMSFormItem*>(item);
      out += " ";
      // The cast appends the kind as a letter; std::to_string would print its number.
      out += static_cast<char>(f->controlKind);
      out += " name=" + Q(f->name) + " value=" + Q(f->value) + " chk=" +
             std::to_string(f->checked) + " sel=" + std::to_string(f->selected) + " w=" +
             std::to_string(f->widthChars) + " kept=" + std::to_string(f->kept1) + "," +
             std::to_string(f->kept2) + "," + std::to_string(f->kept3) + "," +
             std::to_string(f->kept4) + "," + std::to_string(f->kept5);
      // Two options print as opts=["1":"One","2":"Two"], value first; a control without options
      // gets no brackets at all.
      if (f->OptionCount()) {
        out += " opts=[";
        for (size_t i = 0; i < f->OptionCount(); ++i) {
          if (i) out += ",";
          out += Q(f->OptionValue(i)) + ":" + Q(f->OptionText(i));
        }
        out += "]";
      }
      break;
    }
    default: break;
  }
  out += "\n";
}

}  // namespace

std::string DumpDocument(const CCMSDocument& doc) {
  std::string out;
  out += "page " + Q(doc.PageName()) + " anchor=" + Q(doc.Anchor()) + " title=" + Q(doc.Title()) +
         " alert=" + Q(doc.Alert()) + " cache=" + std::to_string(doc.CacheFlag()) + "/" +
         std::to_string(doc.CacheValue()) + "/" + std::to_string(doc.Lifetime()) +
         " cont=" + std::to_string(doc.Continuation()) + " mark=" + std::to_string(doc.MarkFlag()) +
         " needs=" + std::to_string(doc.NeedsImages()) + " focus=" +
         std::to_string(doc.FocusCount()) + "\n";
  out += "styles";
  for (size_t i = 0; i < doc.TextStyleCount(); ++i) {
    const CCMSTextStyle* s = doc.TextStyle(static_cast<int>(i));
    char buf[32];
    std::snprintf(buf, sizeof buf, " %02X%s", s->font, Hex(s->Colour()).c_str());
    out += buf;
  }
  out += "\n";
  LinkIds links;
  for (size_t b = 0; b < doc.Blocks().Count(); ++b) {
    const CCMSBlock* block = doc.Blocks()[b];
    // A block that takes the page background prints "page" and its own colour value is left out.
    out += "block " + std::to_string(block->kind) + (block->root ? " root" : "") + " w=" +
           std::to_string(block->width) + " h=" + std::to_string(block->height) + " bg=" +
           (block->usesPageBackground ? std::string("page") : Hex(block->colour)) + "\n";
    for (const CCMSBox* box : block->boxes) {
      out += " box " + std::to_string(box->kind) + " idx=" + std::to_string(box->index) + "/" +
             std::to_string(box->count) + " mk=" + std::to_string(box->markerStyle) +
             " bg=" + (box->transparent ? std::string("none") : Hex(box->colour)) +
             " wrap=" + std::to_string(box->wrap) + " f" + std::to_string(box->focusId);
      if (box->IsCell()) out += " w=" + std::to_string(box->width);
      if (box->kind == CCMSBox::kMarquee)
        out += " dir=" + std::to_string(box->direction) + " passes=" +
               std::to_string(box->passLimit) + " h=" + std::to_string(box->height);
      out += "\n";
      for (CCMSPageItem* item : box->items) DumpItem(out, doc, item, links);
    }
  }
  // Links that no item uses get their numbers here, after the used ones; those already seen keep
  // theirs. With two used links and one unused, the unused one becomes L2.
  for (size_t i = 0; i < doc.LinkCount(); ++i) links.Of(doc.LinkAt(i));
  // The id map is ordered by address, which can change from run to run, so it is turned round to
  // list links by number.
  std::map<int, const CCMSLink*> byId;
  for (auto& [l, id] : links.ids) byId[id] = l;
  for (auto& [id, l] : byId) {
    out += "link L" + std::to_string(id) + " kind=" + std::to_string(l->kind) + " target=" +
           Q(l->target) + " caption=" + Q(l->caption) + " alt=" + Q(l->altCaption) + " prompt=" +
           Q(l->prompt) + " confirm=" + Q(l->confirm) + " name=" + Q(l->name) + " mode=" +
           std::to_string(l->mode) + " ext=" + std::to_string(l->external) + "\n";
  }
  for (size_t i = 0; i < doc.Forms().Count(); ++i) {
    const CCMSForm* f = doc.Forms()[i];
    out += "form " + Q(f->name) + " target=" + Q(f->target) + " bytes=" +
           std::to_string(f->byte1) + "," + std::to_string(f->byte2) + " controls=" +
           std::to_string(f->controls.Count()) + "\n";
  }
  return out;
}

std::string DumpLayout(const CCMSDocument& doc) {
  std::string out;
  char buf[160];
  for (const CCMSBlock* block : doc.Blocks()) {
    std::snprintf(buf, sizeof buf, "block y=%d w=%d h=%d content=%d\n", block->y, block->width,
                  block->height, block->contentHeight);
    out += buf;
    for (const CCMSBox* box : block->boxes) {
      std::snprintf(buf, sizeof buf, " box %d at %d,%d %dx%d off=%d\n", box->kind, box->x, box->y,
                    box->width, box->height, box->offset);
      out += buf;
      for (CCMSPageItem* item : box->items) {
        std::snprintf(buf, sizeof buf, "  %c at %d,%d %dx%d\n", item->kind, item->x, item->y,
                      item->width, item->height);
        out += buf;
        // Only 'T' items are cast and have their line records listed; the others get just their
        // rectangle.
        if (item->kind == 'T') {
          auto* t = static_cast<CCMSTextItem*>(item);
          for (size_t i = 0; i < t->LineCount(); ++i) {
            const CCMSLineRecord& r = t->Line(i);
            // The range is printed half open: [0,5) stands for offsets 0 to 4.
            std::snprintf(buf, sizeof buf, "   [%u,%u) at %d,%d %dx%d\n", r.start, r.end, r.x, r.y,
                          r.width, r.height);
            out += buf;
          }
        }
      }
    }
  }
  return out;
}

}  // namespace cmstest
