// A render error logs "[ErrorBoundary/<label>] React render error: <message>"
// with the stacks, and the page shows "Something went wrong." with the message.
import { Component, type ErrorInfo, type ReactNode } from 'react';

export class ErrorBoundary extends Component<{ label: string; children: ReactNode }, { error: Error | null }> {
  state = { error: null as Error | null };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    console.error(`[ErrorBoundary/${this.props.label}] React render error: ${error.message}`, error.stack ?? '', info.componentStack ?? '');
  }

  render() {
    if (this.state.error)
      return (
        <div className="crash" role="alert">
          <h1>Something went wrong.</h1>
          <p>{this.state.error.message}</p>
        </div>
      );
    return this.props.children;
  }
}
