# Prints one JSON line per message file under each folder given: what Python's email package reads.
import email, email.policy, email.utils, hashlib, html, json, os, re, sys

def text_of(part):
    try:
        return part.get_content()
    except Exception:
        payload = part.get_payload(decode=True) or b""
        return payload.decode("utf-8", "replace")

def addresses(msg, name):
    return sorted(a.lower() for _, a in email.utils.getaddresses([str(v) for v in msg.get_all(name, [])]) if a)

def visible(markup):
    # The text an HTML body shows: no head, styles, scripts, comments or tags; entities read.
    markup = re.sub(r"(?is)<(head|style|script)\b.*?</\1\s*>|<!--.*?-->", " ", markup)
    return html.unescape(re.sub(r"(?s)<[^>]*>", " ", markup))

def entries(msg, name):
    # Every recipient as [name, address]; a group without members stands for a name alone.
    out = []
    for value in msg.get_all(name, []):
        for group in getattr(value, "groups", ()):
            if group.display_name is not None and not group.addresses:
                out.append([group.display_name, ""])
            for a in group.addresses:
                out.append([a.display_name, a.addr_spec])
    return out

def raw_header(msg, wanted):
    """A header as the file holds it, unfolded and not decoded: some readers write a stored subject
    into the header as it is (encoded-word look and 8-bit bytes included), or a list of names that
    the parser reads as something else."""
    for name, value in msg.raw_items():
        if name.lower() == wanted:
            raw = str(value).encode("ascii", "surrogateescape")
            try:
                text = raw.decode("utf-8")
            except UnicodeDecodeError:
                text = raw.decode("latin-1")
            return re.sub(r"\r?\n", "", text).strip()
    return ""

def timestamp(msg):
    try:
        return int(email.utils.parsedate_to_datetime(str(msg.get("date", ""))).timestamp())
    except Exception:
        return None

def unescaped(inner):
    """readpst puts an mbox "From " line, escaped as ">From ", above an attached message."""
    raw = inner.as_bytes().lstrip(b"\r\n")
    if raw.startswith(b">From ") or raw.startswith(b"From "):
        return email.message_from_bytes(raw.split(b"\n", 1)[-1], policy=email.policy.default)
    return inner

def nested(msg, depth=0):
    """Attachment digests at every depth and the subjects of attached messages, whether a message
    is attached as message/rfc822 or as a ".eml" file."""
    digests, subjects, top = [], [], []
    def visit(part, inside):
        if part.get_content_type() == "message/rfc822":
            for inner in part.get_payload() if isinstance(part.get_payload(), list) else []:
                inner = unescaped(inner)
                subjects.append(str(inner.get("subject", "") or ""))
                visit(inner, True)
            return
        if part.is_multipart():
            for child in part.get_payload():
                visit(child, inside)
            return
        name = part.get_filename() or ""
        if name or part.get_content_disposition() == "attachment":
            data = part.get_payload(decode=True) or b""
            if name.lower().endswith(".eml") and depth < 16:
                inner = email.message_from_bytes(data, policy=email.policy.default)
                subjects.append(str(inner.get("subject", "") or ""))
                d, s, _ = nested(inner, depth + 1)
                digests.extend(d)
                subjects.extend(s)
            elif not name.endswith("rtf-body.rtf"):
                digests.append(hashlib.sha1(data).hexdigest())
        elif part.get_content_maintype() == "text" and not inside:
            top.append(text_of(part))
    visit(msg, False)
    return digests, subjects, top

def summary(path):
    with open(path, "rb") as f:
        return message_summary(email.message_from_binary_file(f, policy=email.policy.default), path)

def message_summary(msg, path, depth=0):
    texts, plain, files = [], [], []
    for part in msg.walk():
        if part.is_multipart():
            continue
        name = part.get_filename()
        disposition = part.get_content_disposition()
        if name or disposition == "attachment":
            data = part.get_payload(decode=True) or b""
            entry = {"name": name or "", "sha1": hashlib.sha1(data).hexdigest()}
            # An attached message is also summarised, since its own bytes differ from one writing to the next.
            if depth < 4 and (name or "").lower().endswith(".eml"):
                inner = message_summary(email.message_from_bytes(data, policy=email.policy.default), "", depth + 1)
                del inner["path"]
                entry["message"] = inner
            files.append(entry)
        elif part.get_content_maintype() == "text":
            texts.append(text_of(part))
            plain.append(visible(texts[-1]) if part.get_content_subtype() == "html" else texts[-1])
    all_files, attached_subjects, top_texts = nested(msg)
    return {
        "path": path,
        "subject": str(msg.get("subject", "") or ""),
        "raw_subject": raw_header(msg, "subject"),
        "from": str(msg.get("from", "") or ""),
        "to": str(msg.get("to", "") or ""),
        "cc": str(msg.get("cc", "") or ""),
        "bcc": str(msg.get("bcc", "") or ""),
        "raw_to": raw_header(msg, "to"),
        "raw_cc": raw_header(msg, "cc"),
        "date": str(msg.get("date", "") or ""),
        "from_addresses": addresses(msg, "from"),
        "to_addresses": addresses(msg, "to"),
        "from_entries": entries(msg, "from"),
        "to_entries": entries(msg, "to"),
        "cc_entries": entries(msg, "cc"),
        "cc_addresses": addresses(msg, "cc"),
        "bcc_entries": entries(msg, "bcc"),
        "bcc_addresses": addresses(msg, "bcc"),
        "timestamp": timestamp(msg),
        "text": "\n".join(texts),
        "plain": "\n".join(plain),
        "files": files,
        "all_files": sorted(all_files),
        "attached_subjects": sorted(attached_subjects),
        "top_text": "\n".join(top_texts),
        "defects": len(msg.defects),
    }

pattern = re.compile(sys.argv[1])
for root in sys.argv[2:]:
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if pattern.fullmatch(name):
                print(json.dumps(summary(os.path.join(folder, name))))
