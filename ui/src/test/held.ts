// Answers a test holds back by name until it releases them all at once, to finish an operation
// after the user has moved on; and which of the held replies the page has read since.

export class Held {
  private readonly holding = new Set<string>();
  private readonly reads: string[] = [];
  private readonly released: Promise<void>;
  /** Lets every held answer go. */
  readonly release: () => void;

  constructor() {
    let open!: () => void;
    this.released = new Promise((resolve) => {
      open = resolve;
    });
    this.release = open;
  }

  /** From now on, answers held as `what` wait for `release`. */
  hold(what: string): void {
    this.holding.add(what);
  }

  holds(what: string): boolean {
    return this.holding.has(what);
  }

  /** Waits for `release` when `what` is held. */
  async wait(what: string): Promise<void> {
    if (this.holding.has(what)) await this.released;
  }

  /** Settles once everything is released. */
  get all(): Promise<void> {
    return this.released;
  }

  /**
   * A reply held as `what` until `release`. Once the page has read its body, and what the page
   * does with the body right after has run (a task later), `read(what)` counts it.
   */
  async reply(what: string, make: () => Response): Promise<Response> {
    if (!this.holding.has(what)) return make();
    await this.released;
    const response = make();
    const text = response.text.bind(response);
    response.text = async () => {
      const body = await text();
      setTimeout(() => this.reads.push(what), 0);
      return body;
    };
    return response;
  }

  /** How many replies held as `what` the page has read. */
  read(what: string): number {
    return this.reads.filter((r) => r === what).length;
  }
}
