// Process helpers for the window tests: free ports, process groups, waiting with a deadline.
import { readdirSync, readFileSync } from 'node:fs';
import net from 'node:net';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** A TCP port on 127.0.0.1 that was free a moment ago. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Rejects with `message` when `promise` has not settled within `ms`. */
export async function withTimeout(promise, ms, message) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(message)), ms);
  });
  try {
    return await Promise.race([promise, deadline]);
  } finally {
    clearTimeout(timer);
  }
}

/** Ids of the running processes (zombies do not count) whose stat fields satisfy `keep(fields)`. */
function runningProcesses(keep) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    // The command name may hold spaces and parentheses: the fields after the last ')' are fixed.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (fields[0] !== 'Z' && fields[0] !== 'X' && keep(fields)) found.push(Number(entry));
  }
  return found;
}

/** Ids of the processes in group `pgid` that are still running. */
export function groupMembers(pgid) {
  return runningProcesses((fields) => Number(fields[2]) === pgid);
}

/** Ids of the running children of this process. */
export function ownChildren() {
  return runningProcesses((fields) => Number(fields[1]) === process.pid);
}

/** Ids of the running processes below `pid`: its children, theirs, and so on. */
export function descendantsOf(pid) {
  const found = [];
  for (let parents = [pid]; parents.length > 0; ) {
    const children = runningProcesses((fields) => parents.includes(Number(fields[1])));
    found.push(...children);
    parents = children;
  }
  return found;
}

/** Waits up to `ms` for the processes of group `pgid`, but those in `except`, to end by themselves. */
export async function groupEnded(pgid, ms, except = []) {
  const deadline = Date.now() + ms;
  while (groupMembers(pgid).some((pid) => !except.includes(pid))) {
    if (Date.now() > deadline) return false;
    await sleep(50);
  }
  return true;
}

// Groups still running when this process ends, so that a killed test run leaves no program behind.
const liveGroups = new Set();

function endLiveGroups() {
  for (const pgid of liveGroups) {
    try {
      process.kill(-pgid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

process.once('exit', endLiveGroups);
for (const [name, number] of [['SIGINT', 2], ['SIGTERM', 15]]) {
  process.once(name, () => {
    endLiveGroups();
    process.exit(128 + number);
  });
}

/** Marks group `pgid` as ours until `endGroup`: it is killed if this process ends first. */
export function trackGroup(pgid) {
  liveGroups.add(pgid);
}

/** Ends the process group we started: SIGTERM, then SIGKILL for whatever is left after `graceMs`. */
export async function endGroup(pgid, graceMs = 5000) {
  const signal = (name) => {
    try {
      process.kill(-pgid, name);
    } catch {
      // the group is already gone
    }
  };
  signal('SIGTERM');
  const deadline = Date.now() + graceMs;
  while (groupMembers(pgid).length > 0 && Date.now() <= deadline) await sleep(50);
  if (groupMembers(pgid).length > 0) {
    signal('SIGKILL');
    await sleep(200);
  }
  liveGroups.delete(pgid);
}
