#!/usr/bin/env python3
"""Writes the scenarios/*.frames files of linovex-linesim.

Each scenario is described below as a list of timed Q.931 messages between the network and
the terminals of a German basic-rate line (Euro-ISDN, DSS1, point-to-multipoint). This script
adds what layer 2 does around them, so that the octets are consistent: TEI assignment and
link set-up at the start, N(S)/N(R) of every I frame, the receiver's RR acknowledgement, and
the RR poll every 10 seconds (T203) with its answer. Run it from the project folder:

    python3 tools/linesim/make_scenarios.py scenarios
"""
import sys
from pathlib import Path

# --- Q.931 (ETSI EN 300 403) -------------------------------------------------------------
PD_Q931 = 0x08
MT = {
    "ALERTING": 0x01, "CALL_PROCEEDING": 0x02, "SETUP": 0x05, "CONNECT": 0x07, "SETUP_ACK": 0x0D,
    "CONNECT_ACK": 0x0F, "SUSPEND": 0x25, "SUSPEND_ACK": 0x2D, "RESUME": 0x26, "RESUME_ACK": 0x2E,
    "DISCONNECT": 0x45, "RELEASE": 0x4D, "RELEASE_COMPLETE": 0x5A, "FACILITY": 0x62,
    "INFORMATION": 0x7B, "NOTIFY": 0x6E,
}


def ie(ident, content):
    return [ident, len(content)] + list(content)


def digits(text):
    return [ord(c) for c in text]


BEARER_SPEECH = ie(0x04, [0x80, 0x90, 0xA3])       # speech, circuit mode 64 kbit/s, G.711 A-law
BEARER_AUDIO = ie(0x04, [0x90, 0x90, 0xA3])        # 3.1 kHz audio
BEARER_DATA = ie(0x04, [0x88, 0x90])               # unrestricted digital information
HLC_TELEPHONY = ie(0x7D, [0x91, 0x81])
HLC_FAX = ie(0x7D, [0x91, 0x84])                   # group 2/3 facsimile
SENDING_COMPLETE = [0xA1]


def channel(b, exclusive=True):                    # basic rate interface, B1 or B2
    return ie(0x18, [(0x88 if exclusive else 0x80) | b])


ANY_CHANNEL = ie(0x18, [0x83])


def calling_national(number):                      # national number, ISDN plan, allowed, network provided
    return ie(0x6C, [0x21, 0x83] + digits(number))


def calling_msn(msn):                              # the terminal's own MSN, subscriber number
    return ie(0x6C, [0xC1] + digits(msn))


def called_msn(msn):                               # MSN on an incoming SETUP
    return ie(0x70, [0xC1] + digits(msn))


def called_unknown(number):                        # what a terminal dials
    return ie(0x70, [0x80] + digits(number))


def date_time(y, mo, d, h, mi):
    return ie(0x29, [y % 100, mo, d, h, mi])


def cause(location, value):                        # location 0 user, 2 public network serving the local user
    return ie(0x08, [0x80 | location, 0x80 | value])


def progress_inband():
    return ie(0x1E, [0x82, 0x88])                  # public network, in-band information available


def display(text):
    return ie(0x28, digits(text))


def call_identity(text):
    return ie(0x10, digits(text))


def notify(description):
    return ie(0x27, [0x80 | description])


def aoc_d_units(invoke_id, units):
    # FACILITY component: ROSE invoke of aOCDChargingUnit (34), sub-total of recorded units (EN 300 182)
    recorded = [0x30, 0x03, 0x02, 0x01, units]
    arg = [0x30, 0x0A, 0xA1, 0x05] + recorded + [0x82, 0x01, 0x00]
    invoke = [0x02, 0x01, invoke_id, 0x02, 0x01, 0x22] + arg
    return ie(0x1C, [0x91, 0xA1, len(invoke)] + invoke)


def aoc_e_units(invoke_id, units):
    # FACILITY component: ROSE invoke of aOCEChargingUnit (36) with the recorded units
    recorded = [0x30, 0x03, 0x02, 0x01, units]
    specific = [0x30, 0x07, 0xA1, 0x05] + recorded
    arg = [0x30, len(specific)] + specific
    invoke = [0x02, 0x01, invoke_id, 0x02, 0x01, 0x24] + arg
    return ie(0x1C, [0x91, 0xA1, len(invoke)] + invoke)


def q931(call_ref, name, *elements):
    body = [PD_Q931, 0x01, call_ref, MT[name]]
    for e in elements:
        body += e
    return body


# --- LAPD (ETSI EN 300 125) ----------------------------------------------------------------
SAPI_CALL_CONTROL = 0
SAPI_TEI_MANAGEMENT = 63


def address(sapi, command_from_network_or_response_from_user, tei):
    cr = 1 if command_from_network_or_response_from_user else 0
    return [(sapi << 2) | (cr << 1), (tei << 1) | 1]


class Line:
    """One controller: the data links of its terminals and the frames written so far."""

    def __init__(self, controller):
        self.controller = controller
        self.links = {}            # TEI -> [V(S) of the network, V(S) of the terminal]
        self.out = []              # (time, order, controller, dir, octets, comment)

    def emit(self, t, direction, octets, comment):
        self.out.append((round(t, 3), len(self.out), self.controller, direction, octets, comment))

    def tei_assign(self, t, tei, ri):
        # TEI management runs in UI frames on SAPI 63 with the group TEI
        self.emit(t, "U", address(SAPI_TEI_MANAGEMENT, False, 127) + [0x03, 0x0F, ri >> 8, ri & 0xFF, 0x01, 0xFF],
                  f"TEI management: identity request (Ri {ri:04X})")
        self.emit(t + 0.02, "N", address(SAPI_TEI_MANAGEMENT, True, 127) + [0x03, 0x0F, ri >> 8, ri & 0xFF, 0x02, (tei << 1) | 1],
                  f"TEI management: identity assigned, TEI {tei}")
        self.emit(t + 0.04, "U", address(SAPI_CALL_CONTROL, False, tei) + [0x7F], f"SABME P=1 (TEI {tei} sets up its link)")
        self.emit(t + 0.06, "N", address(SAPI_CALL_CONTROL, False, tei) + [0x73], f"UA F=1 (TEI {tei})")
        self.links[tei] = [0, 0]

    def ui(self, t, message, comment):
        self.emit(t, "N", address(SAPI_CALL_CONTROL, True, 127) + [0x03] + message, comment + " (UI to all terminals)")

    def i_frame(self, t, tei, from_network, message, comment):
        link = self.links[tei]
        if from_network:
            ns, nr = link[0], link[1]
            link[0] = (link[0] + 1) % 128
            self.emit(t, "N", address(SAPI_CALL_CONTROL, True, tei) + [ns << 1, nr << 1] + message,
                      f"{comment} (I N(S)={ns} N(R)={nr}, network to TEI {tei})")
            self.emit(t + 0.01, "U", address(SAPI_CALL_CONTROL, True, tei) + [0x01, link[0] << 1],
                      f"RR N(R)={link[0]}: TEI {tei} acknowledges")
        else:
            ns, nr = link[1], link[0]
            link[1] = (link[1] + 1) % 128
            self.emit(t, "U", address(SAPI_CALL_CONTROL, False, tei) + [ns << 1, nr << 1] + message,
                      f"{comment} (I N(S)={ns} N(R)={nr}, TEI {tei} to network)")
            self.emit(t + 0.01, "N", address(SAPI_CALL_CONTROL, False, tei) + [0x01, link[1] << 1],
                      f"RR N(R)={link[1]}: network acknowledges TEI {tei}")

    def rr_poll(self, t):
        # T203 (10 s) ran out: the network polls every link and the terminal answers
        for tei, link in sorted(self.links.items()):
            self.emit(t, "N", address(SAPI_CALL_CONTROL, True, tei) + [0x01, (link[1] << 1) | 1],
                      f"RR P=1 N(R)={link[1]}: network polls TEI {tei} (idle link, every 10 s)")
            self.emit(t + 0.005, "U", address(SAPI_CALL_CONTROL, True, tei) + [0x01, (link[0] << 1) | 1],
                      f"RR F=1 N(R)={link[0]}: TEI {tei} answers the poll")


def play(line, script, length, poll_from=10.0):
    """script: (time, callable(line, time)) steps; RR polls every 10 s up to length."""
    steps = list(script)
    t = poll_from
    while t < length:
        steps.append((t, lambda ln, tt: ln.rr_poll(tt)))
        t += 10.0
    for when, step in sorted(steps, key=lambda s: s[0]):
        step(line, when)


def net(tei, cr, name, *elements, note=""):
    return lambda ln, t: ln.i_frame(t, tei, True, q931(cr, name, *elements), name + note)


def te(tei, cr, name, *elements, note=""):
    return lambda ln, t: ln.i_frame(t, tei, False, q931(cr, name, *elements), name + note)


def broadcast(cr, name, *elements, note=""):
    return lambda ln, t: ln.ui(t, q931(cr, name, *elements), name + note)


def assign(tei, ri):
    return lambda ln, t: ln.tei_assign(t, tei, ri)


# --- the calls -----------------------------------------------------------------------------
# Call references: the side that starts a call writes the value with flag 0, the other side
# answers with the flag bit 0x80 set.

def incoming_answered(t0, ter_a, ter_b, cr, caller, msn, dt, talk=40.0, bchan=1):
    f = 0x80 | cr
    return [
        (t0, broadcast(cr, "SETUP", SENDING_COMPLETE, BEARER_SPEECH, channel(bchan), date_time(*dt),
                       calling_national(caller), called_msn(msn), HLC_TELEPHONY, note=f" from 0{caller} to MSN {msn}")),
        (t0 + 0.12, te(ter_a, f, "ALERTING", note=" (first terminal rings)")),
        (t0 + 0.16, te(ter_b, f, "ALERTING", note=" (second terminal rings)")),
        (t0 + 6.4, te(ter_a, f, "CONNECT", note=" (the first terminal answers)")),
        (t0 + 6.45, net(ter_a, cr, "CONNECT_ACK")),
        (t0 + 6.5, net(ter_b, cr, "RELEASE", cause(2, 26), note=" (non-selected user clearing)")),
        (t0 + 6.55, te(ter_b, f, "RELEASE_COMPLETE")),
        (t0 + 6.4 + talk, te(ter_a, f, "DISCONNECT", cause(0, 16), note=" (normal call clearing by the user)")),
        (t0 + 6.45 + talk, net(ter_a, cr, "RELEASE")),
        (t0 + 6.5 + talk, te(ter_a, f, "RELEASE_COMPLETE")),
    ]


def incoming_unanswered(t0, ter_a, ter_b, cr, caller, msn, dt, ring=21.0, bchan=2):
    f = 0x80 | cr
    return [
        (t0, broadcast(cr, "SETUP", SENDING_COMPLETE, BEARER_SPEECH, channel(bchan), date_time(*dt),
                       calling_national(caller), called_msn(msn), HLC_TELEPHONY, note=f" from 0{caller} to MSN {msn}")),
        (t0 + 0.11, te(ter_a, f, "ALERTING")),
        (t0 + 0.15, te(ter_b, f, "ALERTING")),
        (t0 + ring, net(ter_a, cr, "DISCONNECT", cause(2, 16), note=" (the caller hung up before anyone answered)")),
        (t0 + ring + 0.01, net(ter_b, cr, "DISCONNECT", cause(2, 16))),
        (t0 + ring + 0.06, te(ter_a, f, "RELEASE")),
        (t0 + ring + 0.07, te(ter_b, f, "RELEASE")),
        (t0 + ring + 0.11, net(ter_a, cr, "RELEASE_COMPLETE")),
        (t0 + ring + 0.12, net(ter_b, cr, "RELEASE_COMPLETE")),
    ]


def outgoing_overlap(t0, ter, cr, msn, number, dt, talk=95.0, units=(3, 7, 12), bchan=1):
    f = 0x80 | cr
    steps = [
        (t0, te(ter, cr, "SETUP", BEARER_SPEECH, ANY_CHANNEL, calling_msn(msn), HLC_TELEPHONY,
                note=" without a number (overlap dialling begins)")),
        (t0 + 0.05, net(ter, f, "SETUP_ACK", channel(bchan), progress_inband(), note=" (dial tone)")),
    ]
    t = t0 + 1.2
    for digit in number:
        steps.append((t, te(ter, cr, "INFORMATION", called_unknown(digit), note=f" digit {digit}")))
        t += 0.45
    t += 1.5
    steps += [
        (t, net(ter, f, "CALL_PROCEEDING", channel(bchan), note=" (number complete)")),
        (t + 1.8, net(ter, f, "ALERTING", progress_inband(), note=" (the called party rings)")),
        (t + 9.0, net(ter, f, "CONNECT", date_time(*dt), note=" with the network's date and time")),
        (t + 9.03, te(ter, cr, "CONNECT_ACK")),
    ]
    for i, u in enumerate(units[:-1]):
        steps.append((t + 9.0 + (i + 1) * talk / len(units), net(ter, f, "FACILITY", aoc_d_units(0x40 + i, u),
                                                                 note=f" AOC-D: {u} units so far")))
    end = t + 9.0 + talk
    steps += [
        (end, te(ter, cr, "DISCONNECT", cause(0, 16))),
        (end + 0.05, net(ter, f, "RELEASE", aoc_e_units(0x50, units[-1]), display(f"{units[-1]} Einheiten"),
                         note=f" with AOC-E: {units[-1]} units")),
        (end + 0.1, te(ter, cr, "RELEASE_COMPLETE")),
    ]
    return steps


def outgoing_enbloc(t0, ter, cr, msn, number, dt, talk, units, bchan=2, note=""):
    f = 0x80 | cr
    end = t0 + 7.5 + talk
    return [
        (t0, te(ter, cr, "SETUP", SENDING_COMPLETE, BEARER_SPEECH, ANY_CHANNEL, calling_msn(msn),
                called_unknown(number), HLC_TELEPHONY, note=f" to {number}{note} (en bloc)")),
        (t0 + 0.06, net(ter, f, "CALL_PROCEEDING", channel(bchan))),
        (t0 + 1.4, net(ter, f, "ALERTING", progress_inband())),
        (t0 + 7.5, net(ter, f, "CONNECT", date_time(*dt), note=" with the network's date and time")),
        (t0 + 7.53, te(ter, cr, "CONNECT_ACK")),
        (end, te(ter, cr, "DISCONNECT", cause(0, 16))),
        (end + 0.05, net(ter, f, "RELEASE", aoc_e_units(0x51, units), note=f" with AOC-E: {units} units")),
        (end + 0.1, te(ter, cr, "RELEASE_COMPLETE")),
    ]


def park_resume(t0, ter_a, ter_b, cr, caller, msn, dt, resume_cr, bchan=1):
    f = 0x80 | cr
    steps = incoming_answered(t0, ter_a, ter_b, cr, caller, msn, dt, talk=10_000.0, bchan=bchan)
    steps = [s for s in steps if s[0] < t0 + 100.0]     # the call is not cleared by the first terminal
    rf = 0x80 | resume_cr
    steps += [
        (t0 + 25.0, te(ter_a, f, "SUSPEND", call_identity("1"), note=" (the call is parked under identity 1)")),
        (t0 + 25.05, net(ter_a, cr, "SUSPEND_ACK")),
        (t0 + 52.0, te(ter_b, resume_cr, "RESUME", call_identity("1"), note=" (the other terminal takes the parked call)")),
        (t0 + 52.05, net(ter_b, rf, "RESUME_ACK", channel(bchan))),
        (t0 + 80.0, net(ter_b, rf, "DISCONNECT", cause(2, 16), note=" (the remote party hung up)")),
        (t0 + 80.05, te(ter_b, resume_cr, "RELEASE")),
        (t0 + 80.1, net(ter_b, rf, "RELEASE_COMPLETE")),
    ]
    return steps


# --- files -------------------------------------------------------------------------------
HEADER = """# linovex-linesim scenario: {title}
# Written by tools/linesim/make_scenarios.py. Format: <seconds> <controller> <N|U|-> <octets>,
# N a frame from the network, U a frame from a terminal; octets from the LAPD address field on.
# TEI 64 is written 81 in the second address octet, TEI 65 83, TEI 66 85, TEI 67 87, the group TEI FF.
"""
START = [(0.0, assign(64, 0x3A1F)), (0.3, assign(65, 0x7C02))]
START2 = [(0.0, assign(66, 0x1B44)), (0.3, assign(67, 0x55E1))]
DT = (2026, 12, 16, 14, 30)


def write(folder, name, title, lines, extra=""):
    text = HEADER.format(title=title) + extra
    frames = sorted((f for ln in lines for f in ln.out), key=lambda f: (f[0], f[1] if len(lines) == 1 else 0))
    for t, _, ctrl, direction, octets, comment in frames:
        text += f"# {comment}\n{t:.3f} {ctrl} {direction} {' '.join(f'{b:02X}' for b in octets)}\n"
    (folder / name).write_text(text)


def single(folder, name, title, script, length, extra=""):
    line = Line(1)
    play(line, START + script, length)
    write(folder, name, title, [line], extra)


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "scenarios")
    folder.mkdir(exist_ok=True)
    single(folder, "idle_line.frames", "an idle line: two terminals set up their links, then RR polls every 10 s",
           [], 60.0)
    single(folder, "incoming_answered.frames",
           "an incoming call offered to all terminals, answered by the first one (TEI 64)",
           incoming_answered(2.0, 64, 65, 0x05, "301234567", "4711", DT), 60.0)
    single(folder, "incoming_unanswered.frames",
           "an incoming call that nobody answers; the caller hangs up after 21 s",
           incoming_unanswered(2.0, 64, 65, 0x06, "8912345678", "4712", DT), 30.0)
    single(folder, "outgoing_overlap_aoc.frames",
           "an outgoing call dialled digit by digit, with AOC-D during the call and AOC-E at the end",
           outgoing_overlap(2.0, 64, 0x01, "4711", "0301234567", DT), 130.0)
    single(folder, "premium_cbc.frames",
           "an outgoing call to a 0190 premium-rate number behind the call-by-call prefix 01019",
           outgoing_enbloc(2.0, 65, 0x02, "4712", "010190190873456", DT, 62.0, 48,
                           note=" (carrier 01019, then a 0190 number)"), 80.0)
    single(folder, "park_resume.frames",
           "an answered call parked (SUSPEND) by one terminal and resumed (RESUME) at the other",
           park_resume(2.0, 64, 65, 0x07, "401234567", "4711", DT, resume_cr=0x03), 90.0)
    single(folder, "date_time.frames",
           "the network's date and time: a short local call whose CONNECT carries 16.12.2026 14:30",
           outgoing_enbloc(2.0, 64, 0x04, "4711", "1234567", DT, 12.0, 1), 30.0)

    # The demo: both controllers busy, about three minutes, made to loop.
    one, two = Line(1), Line(2)
    play(one, START + incoming_answered(3.0, 64, 65, 0x11, "301234567", "4711", (2026, 12, 16, 14, 30), talk=35.0)
         + outgoing_overlap(58.0, 65, 0x12, "4712", "08912345", (2026, 12, 16, 14, 31), talk=60.0, units=(2, 5), bchan=2)
         + incoming_unanswered(140.0, 64, 65, 0x13, "4021987654", "4711", (2026, 12, 16, 14, 33), ring=18.0), 175.0)
    # No premium-rate number here: its alarm would repeat with every frame and drown the demo.
    play(two, START2 + outgoing_enbloc(9.0, 66, 0x21, "5550", "010190401234567", (2026, 12, 16, 14, 30), 12.0, 9,
                                       bchan=1, note=" (long distance behind call-by-call)")
         + park_resume(50.0, 66, 67, 0x22, "6912345678", "5551", (2026, 12, 16, 14, 31), resume_cr=0x23, bchan=2)
         + incoming_answered(140.0, 67, 66, 0x24, "301112223", "5550", (2026, 12, 16, 14, 33), talk=20.0), 175.0)
    write(folder, "demo.frames", "the demo: a lively mix on two controllers (run with --controllers 2 --loop)",
          [one, two], "@175.000 1 END\n")


if __name__ == "__main__":
    main()
