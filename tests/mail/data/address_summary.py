# Prints one JSON line per message file given: its Subject and the recipients of its From and To
# headers as Python's email package reads them (a group's members, or the group's own name).
import email, email.policy, json, sys

def entries(msg, name):
    header = msg[name]
    if header is None:
        return []
    out = []
    for group in header.groups:
        if group.display_name is not None and not group.addresses:
            out.append([group.display_name, ""])
        for a in group.addresses:
            out.append([a.display_name, a.addr_spec])
    return out

for path in sys.argv[1:]:
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=email.policy.default)
    defects = [type(d).__name__ for d in msg.defects]
    for name in ("from", "to"):
        if msg[name] is not None:
            defects += [type(d).__name__ for d in msg[name].defects]
    print(json.dumps({"path": path, "subject": str(msg["subject"] or ""), "from": entries(msg, "from"),
                      "to": entries(msg, "to"), "defects": defects}))
