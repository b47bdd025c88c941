// The text forms of a message for the Python module, from a translation
// unit of their own: the dump goes through a support stream buffer, a
// class with virtual functions that is built, like the library, without
// type information, while the module's binding code needs it.
#ifndef ARLAN_PYTHON_MESSAGE_TEXT_H
#define ARLAN_PYTHON_MESSAGE_TEXT_H

#include <string>

namespace zm {
class message;
}

namespace zm_python {

// Exactly the text of message::dump(out, prefix), bytes as they are.
std::string dump_text(const zm::message& m, const std::string& prefix);

// The dump's name of a field ("SYS_CMD", "global(2002)").
std::string field_name_text(unsigned int id);

// The dump's name of a u32 value of the field, or empty when it has none.
std::string value_name_text(unsigned int id, unsigned int value);

}  // namespace zm_python

#endif  // ARLAN_PYTHON_MESSAGE_TEXT_H
