# Prints one JSON line per item that an independent reader finds in a store, in one form for all:
#   reference_items.py pffexport STORE OUTDIR   - pffexport's item folders; items of a kind it skips
#                                                 (posts, for one) are read through its library, pypff
#   reference_items.py readpst STORE OUTDIR     - readpst's messages, calendar entries and cards
# Fields: source, subject, sender (names and addresses), recipients (each a name or an address, or
# both), times (seconds since 1970 the item may be dated with), body (its text), files (attachment
# digests) and messages (subjects of attached messages).
import datetime, email, email.policy, email.utils, hashlib, html, json, os, re, subprocess, sys

def digest(data):
    return hashlib.sha1(data).hexdigest()

def visible(markup):
    markup = re.sub(r"(?is)<(head|style|script)\b.*?</\1\s*>|<!--.*?-->", " ", markup)
    return html.unescape(re.sub(r"(?s)<[^>]*>", " ", markup))

def item(source, subject="", sender=(), recipients=(), times=(), body="", files=(), messages=()):
    # pffexport names a missing sender "Unknown".
    return {"source": source, "subject": subject or "", "sender": [s for s in sender if s and s != "Unknown"],
            "recipients": [list(r) for r in recipients], "times": [t for t in times if t is not None],
            "body": body or "", "files": list(files), "messages": list(messages)}

# ---- pffexport ----------------------------------------------------------------------------------

def pff_fields(path):
    fields = {}
    if os.path.exists(path):
        for line in open(path, encoding="utf-8", errors="replace"):
            key, sep, value = line.partition(":")
            if sep and key.strip() and key.strip() not in fields:
                fields[key.strip()] = value.strip()
    return fields

def pff_time(text):
    match = re.match(r"(\w{3} \d{1,2}, \d{4} \d{2}:\d{2}:\d{2})", text or "")
    if not match:
        return None
    when = datetime.datetime.strptime(match.group(1), "%b %d, %Y %H:%M:%S")
    return int(when.replace(tzinfo=datetime.timezone.utc).timestamp())

def pff_recipients(path):
    out = []
    if os.path.exists(path):
        for block in open(path, encoding="utf-8", errors="replace").read().split("\n\n"):
            f = {}
            for line in block.splitlines():
                key, sep, value = line.partition(":")
                if sep:
                    f[key.strip()] = value.strip()
            if f.get("Recipient type") == "To":
                out.append((f.get("Display name", ""), f.get("Email address", "")))
    return out

ITEM_FOLDER = re.compile(r"(Message|Appointment|Contact|DistributionList|Task|Note|Activity|Meeting|Document|Item)\d{5}$")

def pff_item(folder):
    fields = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".txt") and name not in ("Message.txt", "Recipients.txt", "InternetHeaders.txt",
                                                   "ConversationIndex.txt"):
            for key, value in pff_fields(os.path.join(folder, name)).items():
                fields.setdefault(key, value)
    body = ""
    for name in ("Message.txt", "Message.html"):
        if os.path.exists(os.path.join(folder, name)):
            raw = open(os.path.join(folder, name), "rb").read()
            # A body stored as a Unicode string is written as its UTF-16 bytes.
            if b"\0" in raw:
                body = raw[: len(raw) // 2 * 2].decode("utf-16-le", "replace").strip("\0\ufffd")
            else:
                try:
                    body = raw.decode("utf-8")
                except UnicodeDecodeError:
                    body = raw.decode("cp1252", "replace") # an 8-bit string of the store's code page
            body = visible(body) if name.endswith(".html") else body
            break
    files, messages = [], []
    attachments = os.path.join(folder, "Attachments")
    if os.path.isdir(attachments):
        for name in sorted(os.listdir(attachments)):
            path = os.path.join(attachments, name)
            if os.path.isfile(path):
                files.append(digest(open(path, "rb").read()))
            else:
                for sub in sorted(os.listdir(path)):
                    if ITEM_FOLDER.match(sub):
                        messages.append(pff_item(os.path.join(path, sub))["subject"])
    return item("pffexport", fields.get("Subject", ""),
                (fields.get("Sender name", ""), fields.get("Sender email address", "")),
                pff_recipients(os.path.join(folder, "Recipients.txt")),
                (pff_time(fields.get("Delivery time")), pff_time(fields.get("Client submit time"))),
                body, files, messages)

def pff_items(store, out):
    target = os.path.join(out, "pff")
    subprocess.run(["pffexport", "-q", "-f", "all", "-t", target, store], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    items = []
    for folder, dirs, _ in os.walk(target + ".export"):
        for name in sorted(dirs):
            # Attached items are part of their message, not items of their own.
            if ITEM_FOLDER.match(name) and os.path.basename(folder) != "Attachments" \
                    and not re.match(r"Attachment\d{5}$", os.path.basename(folder)):
                items.append(pff_item(os.path.join(folder, name)))
    return items

def libpff_items(store, known):
    # Items pffexport does not write are read through its library, when this Python has it.
    try:
        import pypff
    except ImportError:
        return []
    def text(value):
        if isinstance(value, bytes):
            return value.decode("utf-8", "replace")
        return value or ""
    def seconds(value):
        return int(value.replace(tzinfo=datetime.timezone.utc).timestamp()) if value else None
    def entry_text(message, entry_type):
        for rs in range(message.get_number_of_record_sets()):
            record_set = message.get_record_set(rs)
            for e in range(record_set.get_number_of_entries()):
                entry = record_set.get_entry(e)
                if entry.get_entry_type() == entry_type:
                    try:
                        return entry.get_data_as_string() or ""
                    except Exception:
                        return ""
        return ""
    items = []
    def walk(folder):
        for i in range(folder.get_number_of_sub_messages()):
            m = folder.get_sub_message(i)
            subject = text(m.get_subject())
            if subject in known:
                continue
            files = []
            for a in range(m.get_number_of_attachments()):
                attachment = m.get_attachment(a)
                try:
                    files.append(digest(attachment.read_buffer(attachment.get_size())))
                except Exception:
                    pass
            names = [n.strip() for n in entry_text(m, 0x0E04).split(";") if n.strip()]
            items.append(item("libpff", subject, (text(m.get_sender_name()), entry_text(m, 0x0C1F)),
                              [(n, "") for n in names],
                              (seconds(m.get_delivery_time()), seconds(m.get_client_submit_time())),
                              text(m.get_plain_text_body()) or visible(text(m.get_html_body())), files))
        for i in range(folder.get_number_of_sub_folders()):
            walk(folder.get_sub_folder(i))
    f = pypff.file()
    f.open(store)
    walk(f.get_root_folder())
    return items

# ---- readpst ------------------------------------------------------------------------------------

def unfold(text):
    return re.sub(r"\r?\n[ \t]", "", text)

def card_fields(text):
    fields = {}
    for line in unfold(text).splitlines():
        key, sep, value = line.partition(":")
        if sep:
            fields.setdefault(key.split(";")[0].upper(), value.replace("\\n", "\n").replace("\\,", ",").replace("\\;", ";"))
    return fields

def readpst_items(store, out):
    target = os.path.join(out, "readpst")
    os.makedirs(target, exist_ok=True)
    # Without parallel jobs, whose output varies from run to run.
    subprocess.run(["readpst", "-q", "-S", "-D", "-8", "-t", "eajc", "-j", "0", "-o", target, store],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    items = []
    for folder, _, names in os.walk(target):
        for name in sorted(names):
            if not re.fullmatch(r"[0-9]+", name):
                continue
            raw = open(os.path.join(folder, name), "rb").read()
            if raw.startswith(b"BEGIN:VCALENDAR"):
                f = card_fields(raw.decode("utf-8", "replace"))
                items.append(item("readpst", f.get("SUMMARY", ""), body=f.get("DESCRIPTION", "")))
                continue
            if raw.startswith(b"BEGIN:VCARD"):
                f = card_fields(raw.decode("utf-8", "replace"))
                items.append(item("readpst", f.get("FN", ""), body=f.get("EMAIL", "")))
                continue
            msg = email.message_from_bytes(raw, policy=email.policy.default)
            texts, files, messages = [], [], []
            def leaves(part):
                # An attached message is one attachment, not more body text.
                if part.get_content_type() == "message/rfc822":
                    nested = part.get_payload()
                    subject = str((nested[0] if isinstance(nested, list) else nested).get("subject", "") or "")
                    if subject:
                        messages.append(subject)
                elif part.is_multipart():
                    for sub in part.iter_parts():
                        yield from leaves(sub)
                else:
                    yield part
            for part in leaves(msg):
                filename = part.get_filename()
                if filename or part.get_content_disposition() == "attachment":
                    if part.get_content_type() == "message/rfc822" or (filename or "").endswith(".eml"):
                        continue
                    if not (filename or "").lower().endswith(".rtf"):
                        files.append(digest(part.get_payload(decode=True) or b""))
                elif part.get_content_maintype() == "text":
                    try:
                        texts.append(part.get_content())
                    except Exception:
                        texts.append((part.get_payload(decode=True) or b"").decode("utf-8", "replace"))
                    if part.get_content_subtype() == "html":
                        texts[-1] = visible(texts[-1])
            def entries(header):
                return email.utils.getaddresses([str(v) for v in msg.get_all(header, [])])
            try:
                when = int(email.utils.parsedate_to_datetime(str(msg.get("date", ""))).timestamp())
            except Exception:
                when = None
            sender = [n for pair in entries("from") for n in pair]
            items.append(item("readpst", str(msg.get("subject", "") or ""), sender,
                              [(n, a) for n, a in entries("to")], (when,), "\n".join(texts), files, messages))
    return items

mode, store, out = sys.argv[1:4]
if mode == "pffexport":
    found = pff_items(store, out)
    found += libpff_items(store, {i["subject"] for i in found})
else:
    found = readpst_items(store, out)
for i in found:
    print(json.dumps(i))
